// How soon a long open shows its progress panel, and whether another window of the process keeps
// answering meanwhile. A measuring tool, not a test: it prints figures and judges nothing.
//
// The editor as the executable sets it up (offscreen unless QT_QPA_PLATFORM says otherwise) opens a
// large file through the document controller while a second window, a line edit, stands beside it.
// On the main thread a timer ticks every 10 ms and another types a key into the second window every
// 50 ms, through the window system's own queue as a user's key comes, so that a key sent to a window
// that a modal panel blocks is dropped as a user's is. Each round prints:
//   panel_ms     from the start of the open to the progress panel being shown (none: never shown)
//   open_ms      the whole open, to its window shown
//   longest_gap  the longest time between two ticks of the main thread's timer during the open, and
//                of it the longest while the panel was there (the read, before the window is made)
//   keys         the keys typed into the second window during the open, and how many it took
//
//   open_responsiveness [--megabytes N] [--file PATH] [--rounds R] [--cold 1]
// A file of N MB (400 unless given) of distinct settings is made in a temporary folder, unless an
// existing --file is given. Opening needs about 7 times the file's size in memory. --cold 1 drops the
// file from the page cache before each round (posix_fadvise), so that its bytes come from the disk,
// as those of a file larger than the cache holds do.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/application_classes.h"
#include "platform/appkit/application.h"
#include "platform/appkit/document.h"
#include "platform/appkit/document_controller.h"
#include "resources/compiled_nibs.h"

namespace trellwick::bench {
namespace {

void setUpApplication() {
  setResourceClasses(applicationClasses());
  setCompiledNibs(compiledNibs());
  auto* app = new Application;
  Error error;
  if (!app->loadDescription(":/resources/Application.json", &error)) {
    std::fprintf(stderr, "%s\n", error.description.c_str());
    std::exit(1);
  }
  DocumentController::sharedDocumentController().setDocumentTypes(app->description().documentTypes);
}

// Writes about `megabytes` MB of distinct settings to `path`, a block at a time.
bool writeLargeFile(const std::string& path, std::size_t megabytes) {
  std::ofstream out(path, std::ios::binary);
  std::string block;
  char line[96];
  std::size_t written = 0;
  for (std::size_t i = 0; written < megabytes << 20 && out; ++i) {
    const int length =
        std::snprintf(line, sizeof line, "ethernet%zu.virtualDev = \"e1000 number %zu\"\n", i, i);
    block.append(line, static_cast<std::size_t>(length));
    if (block.size() >= 1 << 20) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      written += block.size();
      block.clear();
    }
  }
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  return static_cast<bool>(out);
}

// Notes when the first progress panel shows.
class PanelWatch : public QObject {
 public:
  explicit PanelWatch(const QElapsedTimer& clock) : clock_(clock) {}
  qint64 shownAt = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && shownAt < 0 && qobject_cast<QProgressDialog*>(watched))
      shownAt = clock_.elapsed();
    return false;
  }

 private:
  const QElapsedTimer& clock_;
};

struct Round {
  qint64 panelMs = -1;
  qint64 openMs = 0;
  qint64 longestGapMs = 0;
  qint64 longestReadGapMs = 0;  // of those that ended while a progress panel existed
  int keysTyped = 0;
  int keysTaken = 0;
  bool opened = false;
};

Round measureOpen(const std::string& path, QLineEdit& other, bool cold) {
  Round round;
  if (cold) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
  }
  QElapsedTimer clock;
  PanelWatch watch(clock);
  qApp->installEventFilter(&watch);
  other.clear();
  bool opening = false;
  qint64 lastTick = 0;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (!opening) return;
    const qint64 now = clock.elapsed();
    round.longestGapMs = std::max(round.longestGapMs, now - lastTick);
    const QWidgetList windows = QApplication::topLevelWidgets();
    if (std::any_of(windows.begin(), windows.end(),
                    [](QWidget* w) { return qobject_cast<QProgressDialog*>(w); }))
      round.longestReadGapMs = std::max(round.longestReadGapMs, now - lastTick);
    lastTick = now;
  });
  QTimer type;
  type.setInterval(50);
  QObject::connect(&type, &QTimer::timeout, [&] {
    if (!opening || !other.windowHandle()) return;
    QTest::keyClick(other.windowHandle(), Qt::Key_X);
    ++round.keysTyped;
  });
  // An alert (not enough memory, say) would wait for a user: it is answered, and the round says so.
  QTimer dismiss;
  dismiss.setInterval(100);
  QObject::connect(&dismiss, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      std::printf("alert: %s %s\n", qPrintable(box->text()), qPrintable(box->informativeText()));
      box->reject();
    }
  });
  dismiss.start();
  tick.start();
  type.start();
  clock.start();
  opening = true;
  Document* document = DocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path);
  opening = false;
  round.openMs = clock.elapsed();
  // The gap from the last tick to the end of the open counts too.
  round.longestGapMs = std::max(round.longestGapMs, round.openMs - lastTick);
  tick.stop();
  type.stop();
  QApplication::processEvents();  // keys still queued reach the window now, if they are to
  round.keysTaken = static_cast<int>(other.text().size());
  round.panelMs = watch.shownAt;
  round.opened = document != nullptr;
  qApp->removeEventFilter(&watch);
  if (document) document->close();
  QApplication::processEvents();  // frees the closed document
  return round;
}

int run(int argc, char** argv) {
  std::size_t megabytes = 400;
  std::string file;
  int rounds = 3;
  bool cold = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--file") == 0) file = argv[i + 1];
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--cold") == 0) cold = std::atoi(argv[i + 1]) != 0;
  }
  QTemporaryDir folder;
  if (file.empty()) {
    file = folder.filePath("large.vmx").toStdString();
    if (!writeLargeFile(file, megabytes)) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
  }
  std::ifstream sized(file, std::ios::binary | std::ios::ate);
  std::printf("file %s, %.0f MB\n", file.c_str(), static_cast<double>(sized.tellg()) / 1e6);
  setUpApplication();
  QLineEdit other;
  other.setWindowTitle("another window");
  other.show();
  other.activateWindow();
  QApplication::processEvents();
  for (int i = 0; i < rounds; ++i) {
    const Round round = measureOpen(file, other, cold);
    std::printf(
        "round %d: %s panel_ms %lld open_ms %lld longest_gap_ms %lld (while the panel was there %lld) keys "
        "%d "
        "typed %d taken\n",
        i + 1, round.opened ? "opened" : "NOT OPENED", static_cast<long long>(round.panelMs),
        static_cast<long long>(round.openMs), static_cast<long long>(round.longestGapMs),
        static_cast<long long>(round.longestReadGapMs), round.keysTyped, round.keysTaken);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace trellwick::bench

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qtApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const int status = trellwick::bench::run(argc, argv);
  trellwick::DocumentController::releaseSharedDocumentController();
  return status;
}
