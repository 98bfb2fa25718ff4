// The real executable, killed with SIGKILL in the middle of saving a large document: it runs on a
// virtual X display of the test's own, the user presses Ctrl+S in its window, and the test kills it
// once the save has begun (it holds a file in the folder open), at several moments up to after the
// save. The file is then either the old bytes or the complete new bytes, never anything between; a
// file saved in place may instead be between, with its old bytes whole in its hidden copy.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/file_saving.h"
#include "tests/model/saved_header.h"

namespace trellwick {
namespace {

constexpr int kEntries = 400000;

// The file as another program wrote it (no spaces around "="), and as the editor saves it.
std::string originalText() {
  std::string text;
  char line[96];
  for (int i = 0; i < kEntries; ++i) {
    std::snprintf(line, sizeof line, "k%07d.setting=\"value number %d of the large file\"\n", i, i);
    text += line;
  }
  return text;
}
std::string savedText() {
  std::string text = kSavedHeader;
  char line[96];
  for (int i = 0; i < kEntries; ++i) {
    std::snprintf(line, sizeof line, "k%07d.setting = \"value number %d of the large file\"\n", i, i);
    text += line;
  }
  return text;
}

std::string readFile(const std::string& file) {
  QFile in(QString::fromStdString(file));
  if (!in.open(QIODevice::ReadOnly)) return "<unreadable>";
  QByteArray bytes = in.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The descriptor that `pid` holds open on something inside `folder` (the save's temporary file), as
// /proc/PID/fd/N, or nothing.
std::optional<std::string> descriptorInto(qint64 pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fds.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = ::readdir(dir)) {
    const std::string fd = fds + "/" + entry->d_name;
    char target[4096];
    ssize_t length = ::readlink(fd.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<std::size_t>(length)).rfind(folder + "/", 0) == 0) {
      found = fd;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

class KilledWhileSavingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb = QStandardPaths::findExecutable("Xvfb");
    xdotool = QStandardPaths::findExecutable("xdotool");
    if (xvfb.isEmpty() || xdotool.isEmpty())
      GTEST_SKIP() << "Xvfb and xdotool are needed to press Ctrl+S in the real executable";
    ASSERT_TRUE(folder.isValid());
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    ASSERT_TRUE(server.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (!server.canReadLine() && waited.elapsed() < 20000) server.waitForReadyRead(100);
    display = ":" + QString::fromLatin1(server.readLine()).trimmed();
    ASSERT_NE(display, ":") << "the X server gave no display";
  }

  void TearDown() override {
    if (server.state() != QProcess::NotRunning) {
      server.terminate();
      if (!server.waitForFinished(5000)) server.kill();
      server.waitForFinished();
    }
  }

  // Runs xdotool with `arguments`; its output, trimmed.
  QString runXdotool(const QStringList& arguments, int timeout) {
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(xdotool, arguments);
    if (!tool.waitForFinished(timeout)) {
      tool.kill();
      tool.waitForFinished();
      return {};
    }
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
  }

  // The document window titled `name` once it shows; nothing when `editor` ends first. The panel of a long
  // open has the file's name for its title as well; it is told apart by its size, far smaller than a document
  // window's.
  QString documentWindow(const QString& name, QProcess& editor) {
    constexpr int kPanelWidthAtMost = 500;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && !editor.waitForFinished(0)) {
      const QStringList windows =
          runXdotool({"search", "--onlyvisible", "--name", name}, 10000).split('\n', Qt::SkipEmptyParts);
      for (const QString& window : windows) {
        const QString shape = runXdotool({"getwindowgeometry", "--shell", window}, 10000);
        const QRegularExpressionMatch width = QRegularExpression("WIDTH=(\\d+)").match(shape);
        if (width.hasMatch() && width.captured(1).toInt() > kPanelWidthAtMost) return window;
      }
      QThread::msleep(50);
    }
    return {};
  }

  // The title and width of each window that shows, for a failure to tell what stood in the way.
  QString visibleWindows() {
    QString all;
    for (const QString& window :
         runXdotool({"search", "--onlyvisible", "--name", ""}, 10000).split('\n', Qt::SkipEmptyParts)) {
      const QString shape = runXdotool({"getwindowgeometry", "--shell", window}, 10000);
      all += "\"" + runXdotool({"getwindowname", window}, 10000) + "\" " +
             QRegularExpression("WIDTH=(\\d+)").match(shape).captured(1) + "; ";
    }
    return all;
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Under AddressSanitizer, system libraries of the X11 platform (only) fail its strict string
    // checks; the editor's own code is checked with them by the offscreen tests.
    if (env.contains("ASAN_OPTIONS"))
      env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    return env;
  }

  // Writes `text` as `file` (keeping its inode, so that its other names show it too), opens it in the
  // real executable, presses Ctrl+S in its window and kills the executable `delay` milliseconds after
  // the save first held something in the folder open; a fatal failure when the save never began. What
  // the save had written by then, in words, goes to *moment. A delay of kUntilSaved kills it once the
  // save holds nothing in the folder open any more, and half a second later, with how long the save
  // took in *savingTime.
  static constexpr int kUntilSaved = -1;
  void saveAndKill(const std::string& file, const std::string& text, int delay, std::string* moment,
                   qint64* savingTime = nullptr) {
    {
      QFile out(QString::fromStdString(file));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(out.write(text.data(), static_cast<qint64>(text.size())), static_cast<qint64>(text.size()));
    }
    const QString name = QRegularExpression::escape(QFileInfo(QString::fromStdString(file)).fileName());
    const QString log = logs.filePath("editor.log");
    QProcess editor;
    editor.setProcessEnvironment(environment());
    editor.setStandardOutputFile(QProcess::nullDevice());
    editor.setStandardErrorFile(log);
    QString window;
    // Under heavy load a fresh X server now and then turns a client away; the editor then says it has
    // no display and ends. That start is tried again: what is tested here is the save.
    constexpr int kStarts = 3;
    for (int start = 1; window.isEmpty() && start <= kStarts; ++start) {
      editor.start(TRELLWICK_EXECUTABLE, {QString::fromStdString(file)});
      ASSERT_TRUE(editor.waitForStarted(10000));
      window = documentWindow(name, editor);
      if (!window.isEmpty()) break;
      const std::string said = readFile(log.toStdString());
      ASSERT_NE(editor.state(), QProcess::Running)
          << "the document window did not show; the windows that did: " << visibleWindows().toStdString();
      ASSERT_NE(said.find("no display"), std::string::npos)
          << "the editor ended with " << editor.exitCode() << " before its window showed: " << said;
      std::printf("[ RETRIED  ] the editor could not reach the display: %s", said.c_str());
    }
    ASSERT_FALSE(window.isEmpty()) << "the editor never reached the display";
    runXdotool({"windowfocus", "--sync", window, "key", "ctrl+s"}, 10000);

    // Wait for the save to open its first file in the folder.
    std::optional<std::string> opened;
    QElapsedTimer waited;
    waited.start();
    while (!(opened = descriptorInto(editor.processId(), folder.path().toStdString())) &&
           waited.elapsed() < 30000)
      QThread::usleep(50);
    ASSERT_TRUE(opened) << "the save never began";
    waited.restart();
    if (delay == kUntilSaved) {
      while (descriptorInto(editor.processId(), folder.path().toStdString()) && waited.elapsed() < 60000)
        QThread::usleep(50);
      if (savingTime) *savingTime = waited.elapsed();
      QThread::msleep(500);
    } else if (delay > 0) {
      QThread::msleep(static_cast<unsigned long>(delay));
    }
    struct stat written {};
    const bool stillWriting = ::stat(opened->c_str(), &written) == 0;
    ::kill(static_cast<pid_t>(editor.processId()), SIGKILL);
    ASSERT_TRUE(editor.waitForFinished(10000));
    *moment = stillWriting ? "with " + std::to_string(written.st_size) + " bytes in the first file it opened"
                           : "after it had closed its files";
  }

  QString xvfb;
  QString xdotool;
  QProcess server;
  QString display;
  QTemporaryDir folder;
  QTemporaryDir logs;  // what the editor writes to its standard error, away from the folder it saves in
};

TEST_F(KilledWhileSavingTest, TheFileIsTheOldOrTheCompleteNewBytesNeverPartOfThem) {
  const std::string original = originalText();
  const std::string saved = savedText();
  const std::string file = folder.filePath("big.vmx").toStdString();
  ASSERT_NE(original, saved);

  // Milliseconds after the temporary file appears; the last kills well after the save has ended.
  const int delays[] = {0, 2, 8, 25, 3000};
  for (int delay : delays) {
    SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the save began writing");
    std::string moment;
    ASSERT_NO_FATAL_FAILURE(saveAndKill(file, original, delay, &moment));

    const std::string after = readFile(file);
    const bool old = after == original;
    const bool complete = after == saved;
    std::printf("[ OUTCOME  ] killed %d ms after the save began writing, %s: the file holds %s\n", delay,
                moment.c_str(),
                old        ? "the old bytes"
                : complete ? "the complete new bytes"
                           : "PARTIAL OR OTHER bytes");
    EXPECT_TRUE(old || complete) << "the file holds " << after.size() << " bytes, neither version";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.vmx"})
        << "a killed save left a file behind";
    if (delay == delays[std::size(delays) - 1]) {
      EXPECT_TRUE(complete) << "Ctrl+S did not save: the test proves nothing";
    }
  }
}

// A file with a second name is saved in place: killed at any moment, each of its names holds the old
// bytes or the complete new ones, or its hidden copy holds the old bytes, which the next open puts
// back (the function it calls is called here).
TEST_F(KilledWhileSavingTest, AFileSavedInPlaceIsTheOldOrTheNewBytesOrComesBackWholeFromItsCopy) {
  const std::string original = originalText();
  const std::string saved = savedText();
  const std::string file = folder.filePath("big.vmx").toStdString();
  const std::string otherName = folder.filePath("other-name.vmx").toStdString();
  const std::string copy = savingCopyPath(file);
  ASSERT_EQ(copy, folder.filePath(".big.vmx.trellwick-saving").toStdString());
  const auto makeFile = [&] {
    ::unlink(otherName.c_str());
    QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly);
    ASSERT_EQ(::link(file.c_str(), otherName.c_str()), 0);
  };

  // A whole save first, to see how long one takes (it reads the file, writes and syncs the copy,
  // writes, cuts and syncs the file): then kills at moments spread at random over that time.
  qint64 savingTime = 0;
  std::string moment;
  ASSERT_NO_FATAL_FAILURE(makeFile());
  ASSERT_NO_FATAL_FAILURE(saveAndKill(file, original, kUntilSaved, &moment, &savingTime));
  ASSERT_TRUE(readFile(file) == saved) << "Ctrl+S did not save: the test proves nothing";
  ASSERT_FALSE(QFile::exists(QString::fromStdString(copy)));
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::vector<int> delays = {0};
  for (int i = 0; i < 10; ++i)
    delays.push_back(std::uniform_int_distribution<int>(0, static_cast<int>(savingTime))(random));
  std::printf("[ DELAYS   ] a save takes %lld ms; moments drawn with seed %u\n",
              static_cast<long long>(savingTime), seed);

  int restored = 0;
  for (int delay : delays) {
    SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the save opened the file");
    ASSERT_NO_FATAL_FAILURE(makeFile());
    ASSERT_NO_FATAL_FAILURE(saveAndKill(file, original, delay, &moment));

    const std::string after = readFile(file);
    const bool copyLeft = QFile::exists(QString::fromStdString(copy));
    const bool old = after == original;
    const bool complete = after == saved;
    std::printf("[ OUTCOME  ] killed %d ms after the save opened the file, %s: the file holds %s%s\n", delay,
                moment.c_str(),
                old        ? "the old bytes"
                : complete ? "the complete new bytes"
                           : "part of each",
                copyLeft ? ", its copy is there" : "");
    EXPECT_TRUE(readFile(otherName) == after) << "the names of the file parted";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              copyLeft ? QStringList({".big.vmx.trellwick-saving", "big.vmx", "other-name.vmx"})
                       : QStringList({"big.vmx", "other-name.vmx"}))
        << "a killed save left a file behind";
    if (!old && !complete) {
      ASSERT_TRUE(copyLeft) << "the file holds " << after.size() << " bytes, neither version, and no copy";
    }
    if (copyLeft) {
      EXPECT_TRUE(readFile(copy) == original) << "the copy holds " << readFile(copy).size() << " bytes";
      std::string reason;
      // A save killed after its last byte is complete, whatever copy it left: its record tells. One
      // killed before its first leaves nothing to offer either. Any other is offered back, and restored.
      const bool offered = findInterruptedSave(file);
      EXPECT_EQ(offered, !complete && !old);
      if (offered) {
        EXPECT_TRUE(restoreInterruptedSave(file, &reason)) << reason;
        ++restored;
      }
      const std::string& expected = complete ? saved : original;
      EXPECT_TRUE(readFile(file) == expected);
      EXPECT_TRUE(readFile(otherName) == expected);
      EXPECT_FALSE(QFile::exists(QString::fromStdString(copy)));
    }
  }
  std::printf("[ OUTCOME  ] %d of %zu files came back from their copy\n", restored, delays.size());
}

}  // namespace
}  // namespace trellwick
