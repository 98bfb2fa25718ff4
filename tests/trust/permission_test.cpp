// Saving where permissions forbid it. Root ignores permission bits, so the user's side runs in a
// child process as an unprivileged user ("nobody" when the tests run as root, else the user running
// them): the helper save_as_user opens the file in the real window, makes a change, presses Ctrl+S and
// reports the alerts. What that user runs or reads, the helper and a leak suppressions file, is first
// copied where they may read it, since the checkout may lie in a folder only its owner can enter. Unless the
// save completed, the file keeps its bytes, the alert gives the system's reason, and the document stays
// edited.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/model/saved_header.h"

namespace trellwick {
namespace {

const std::string kOriginal = "a = \"1\"\n";
const std::string kSaved = kSavedHeader + "a = \"1\"\nedited = yes\n";

struct UserSide {
  int exitCode = -1;
  std::vector<std::pair<std::string, std::string>> dialogs;  // message text, informative text
  std::vector<std::string> panels;                           // the file panels' titles
  std::string title;                                         // the window's, before the save
  std::string status;                                        // the status line, before the save
  bool edited = false;
  std::string output;
};

std::string readFile(const std::string& file) {
  QFile in(QString::fromStdString(file));
  if (!in.open(QIODevice::ReadOnly)) return "<unreadable>";
  QByteArray bytes = in.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void writeFile(const std::string& file, const std::string& bytes) {
  QFile out(QString::fromStdString(file));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file;
  out.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

class PermissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(base.path().toUtf8().constData(), 0755), 0);  // the user may pass through
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (!nobody) GTEST_SKIP() << "no user \"nobody\" to drop root's privileges to";
      setpriv = QStandardPaths::findExecutable("setpriv");
      if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv (util-linux) is needed to run the editor as \"nobody\"";
      user = nobody->pw_uid;
      group = nobody->pw_gid;
      // Root's own files stand for another user's.
      other = 0;
      lendToTheUser();
    } else {
      user = ::geteuid();
      group = ::getegid();
    }
  }

  // Copies the helper, and the leak suppressions file that a sanitizer build's LSAN_OPTIONS names, into
  // the base folder, which the user may enter, and points the helper's environment at the copies.
  void lendToTheUser() {
    helper = base.filePath("save_as_user");
    ASSERT_TRUE(QFile::copy(TRUST_SAVE_HELPER, helper));
    ASSERT_EQ(::chmod(helper.toUtf8().constData(), 0755), 0);
    const QString suppressions = "suppressions=";
    QStringList options = environment.value("LSAN_OPTIONS").split(':', Qt::SkipEmptyParts);
    for (QString& option : options) {
      if (!option.startsWith(suppressions)) continue;
      const QString copy = base.filePath("lsan.supp");
      ASSERT_TRUE(QFile::copy(option.mid(suppressions.size()), copy)) << option.toStdString();
      ASSERT_EQ(::chmod(copy.toUtf8().constData(), 0644), 0);
      option = suppressions + copy;
    }
    if (!options.isEmpty()) environment.insert("LSAN_OPTIONS", options.join(':'));
  }

  // Makes `folder` (under the base) owned by `owner` with `mode`.
  std::string makeFolder(const std::string& name, uid_t owner, mode_t mode) {
    std::string folder = base.filePath(QString::fromStdString(name)).toStdString();
    EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
    chownAndChmod(folder, owner, mode);
    return folder;
  }
  std::string makeFile(const std::string& folder, uid_t owner, mode_t mode) {
    std::string file = folder + "/settings.vmx";
    writeFile(file, kOriginal);
    chownAndChmod(file, owner, mode);
    return file;
  }
  void chownAndChmod(const std::string& file, uid_t owner, mode_t mode) {
    if (::geteuid() == 0) {
      EXPECT_EQ(::lchown(file.c_str(), owner, owner == user ? group : 0), 0);
    }
    EXPECT_EQ(::chmod(file.c_str(), mode), 0);
  }

  // Runs the helper on `file` as the unprivileged user, under a file size limit when one is given.
  UserSide saveAsUser(const std::string& file, qint64 fileSizeLimit = 0) {
    QStringList command{helper, QString::fromStdString(file)};
    if (!setpriv.isEmpty())
      command = QStringList{setpriv, "--reuid=" + QString::number(user), "--regid=" + QString::number(group),
                            "--clear-groups", "--"} +
                command;
    if (fileSizeLimit > 0)
      command = QStringList{QStandardPaths::findExecutable("prlimit"),
                            QString("--fsize=%1:%1").arg(fileSizeLimit), "--"} +
                command;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(command.front(), command.mid(1));
    UserSide side;
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished();
      return side;
    }
    side.exitCode = process.exitCode();
    side.output = process.readAllStandardOutput().toStdString();
    for (const QString& line : QString::fromStdString(side.output).split('\n', Qt::SkipEmptyParts)) {
      QStringList fields = line.split('\t');
      if (fields[0] == "dialog" && fields.size() == 3)
        side.dialogs.emplace_back(fields[1].toStdString(), fields[2].toStdString());
      else if (fields[0] == "panel" && fields.size() == 2)
        side.panels.push_back(fields[1].toStdString());
      else if (fields[0] == "title" && fields.size() == 2)
        side.title = fields[1].toStdString();
      else if (fields[0] == "status" && fields.size() == 2)
        side.status = fields[1].toStdString();
      else if (fields[0] == "edited" && fields.size() == 2)
        side.edited = fields[1] == "1";
    }
    side.output += process.readAllStandardError().toStdString();
    return side;
  }

  static ino_t inodeOf(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
  }

  QTemporaryDir base;
  QString helper = TRUST_SAVE_HELPER;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  QString setpriv;
  uid_t user = 0;
  gid_t group = 0;
  uid_t other = 0;
};

// A file the user may not write shows so in the title and says why in the status line; Save then asks
// for another file (the panel, cancelled here), and the file is kept as it was.
TEST_F(PermissionTest, AFileThatPermissionsForbidToWriteIsMarkedReadOnlyAndSaveAsksForAnotherFile) {
  struct Case {
    const char* name;
    bool userOwnsFolder;
    mode_t folderMode;
    bool userOwnsFile;
    mode_t fileMode;
    const char* why;
  };
  const Case cases[] = {
      {"a folder without write permission, the file not writable either", false, 0755, false, 0644,
       "neither the file nor its folder lets you change it."},
      {"a file without write permission in a writable folder", true, 0755, true, 0444,
       "the file\u2019s permissions do not let you change it."},
      {"another user's file, not writable, in a writable folder", true, 0755, false, 0644,
       "the file\u2019s permissions do not let you change it."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if ((!c.userOwnsFolder || !c.userOwnsFile) && ::geteuid() != 0) {
      std::printf("[ SKIPPED  ] %s: another user's files need root to make\n", c.name);
      continue;
    }
    std::string folder =
        makeFolder("case" + std::to_string(n++), c.userOwnsFolder ? user : other, c.folderMode);
    std::string file = makeFile(folder, c.userOwnsFile ? user : other, c.fileMode);
    const ino_t inode = inodeOf(file);

    UserSide side = saveAsUser(file);
    ASSERT_EQ(side.exitCode, 0) << side.output;
    EXPECT_EQ(side.title, "settings.vmx* \u2014 read-only");
    EXPECT_EQ(side.status,
              std::string("Edited \u2014 Read-only: ") + c.why + " Save asks where to save it instead.");
    EXPECT_TRUE(side.dialogs.empty()) << side.output;
    EXPECT_EQ(side.panels, std::vector<std::string>{"Save As"}) << side.output;
    EXPECT_TRUE(side.edited) << "the document must stay edited";
    EXPECT_EQ(readFile(file), kOriginal);
    EXPECT_EQ(inodeOf(file), inode);
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files), QStringList{"settings.vmx"});
  }
}

TEST_F(PermissionTest, AWritableFileInAFolderWithoutWritePermissionIsSavedInPlace) {
  std::string folder = makeFolder("readonly-folder", ::geteuid() == 0 ? other : user, 0555);
  std::string file = makeFile(folder, user, 0644);
  const ino_t inode = inodeOf(file);

  UserSide side = saveAsUser(file);
  ASSERT_EQ(side.exitCode, 0) << side.output;
  EXPECT_TRUE(side.dialogs.empty()) << side.output;
  EXPECT_FALSE(side.edited);
  EXPECT_EQ(readFile(file), kSaved);
  EXPECT_EQ(inodeOf(file), inode) << "written in place: no temporary file could be made beside it";
  ::chmod(folder.c_str(), 0755);
}

// A file size limit (which would end the process with SIGXFSZ if the editor let it) fails the save
// whether it goes through a temporary file or, in a folder without write permission, in place.
TEST_F(PermissionTest, AFileSizeLimitFailsTheSaveWithTheReasonAndKeepsTheFile) {
  if (QStandardPaths::findExecutable("prlimit").isEmpty()) GTEST_SKIP() << "prlimit (util-linux) is needed";
  struct Case {
    const char* name;
    mode_t folderMode;
  };
  int n = 0;
  for (const Case& c : {Case{"through a temporary file", 0755}, Case{"in place", 0555}}) {
    SCOPED_TRACE(c.name);
    std::string folder = makeFolder("limit" + std::to_string(n++), user, 0755);
    std::string file = makeFile(folder, user, 0644);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    UserSide side = saveAsUser(file, static_cast<qint64>(kSaved.size()) - 1);
    ::chmod(folder.c_str(), 0755);
    ASSERT_EQ(side.exitCode, 0) << "the editor did not survive the limit: " << side.output;
    ASSERT_EQ(side.dialogs.size(), 1u) << side.output;
    EXPECT_EQ(side.dialogs[0].first, "The document \u201Csettings.vmx\u201D could not be saved.");
    EXPECT_EQ(side.dialogs[0].second, "File too large");
    EXPECT_TRUE(side.edited);
    EXPECT_EQ(readFile(file), kOriginal);
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files), QStringList{"settings.vmx"});
  }
}

// A full disk, on a filesystem of the test's own: the file written in place must not be left cut short.
TEST_F(PermissionTest, AFullDiskDoesNotCutShortAFileSavedInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root";
  std::string mountPoint = base.filePath("small").toStdString();
  ASSERT_EQ(::mkdir(mountPoint.c_str(), 0755), 0);
  if (::mount("trellwick-test", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=128k,mode=0755") !=
      0)
    GTEST_SKIP() << "cannot mount a small filesystem here (" << std::strerror(errno) << ")";

  // Written compactly, so that the saved text, with " = " on every line, is 8 KB longer.
  std::string original;
  for (int i = 0; i < 4000; ++i) original += "setting" + std::to_string(i) + "=\"v\"\n";
  std::string file = mountPoint + "/settings.vmx";
  writeFile(file, original);
  chownAndChmod(file, user, 0644);
  // Fill what is left but for less than the new text needs beyond the old.
  {
    QFile filler(QString::fromStdString(mountPoint + "/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const std::string block(4096, '.');
    while (filler.write(block.data(), 4096) == 4096) {
    }
  }
  ASSERT_EQ(::chmod(mountPoint.c_str(), 0555), 0);

  UserSide side = saveAsUser(file);
  const std::string after = readFile(file);
  ::umount2(mountPoint.c_str(), MNT_DETACH);
  ASSERT_EQ(side.exitCode, 0) << side.output;
  ASSERT_EQ(side.dialogs.size(), 1u) << side.output;
  EXPECT_EQ(side.dialogs[0].first, "The document \u201Csettings.vmx\u201D could not be saved.");
  EXPECT_EQ(side.dialogs[0].second, "No space left on device");
  EXPECT_TRUE(side.edited);
  EXPECT_EQ(after.size(), original.size());
  EXPECT_TRUE(after == original) << "the file saved in place was damaged";
}

}  // namespace
}  // namespace trellwick
