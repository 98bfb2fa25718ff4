#include "platform/appkit/progress_panel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/appkit/application.h"
#include "platform/appkit/file_name_conversion.h"
#include "platform/appkit/text_conversion.h"
#include "platform/foundation/file_path.h"

namespace trellwick {
namespace {

std::chrono::milliseconds& delaySetting() {
  static std::chrono::milliseconds delay(500);
  return delay;
}

// The panel whose work runs now: the one that alerts make step aside.
ProgressPanel*& currentPanel() {
  static ProgressPanel* panel = nullptr;
  return panel;
}

constexpr int kBarSteps = 1000;

// How often the panel's thread looks at how far work aside has got, while it runs the event loop.
constexpr int kAsideLookMilliseconds = 50;

}  // namespace

// What the panel's thread and the thread of the work of runAside share.
struct ProgressPanel::Aside {
  std::mutex mutex;
  std::condition_variable changed;  // the work has ended, or asks a question
  bool ended = false;
  const std::function<bool()>* question = nullptr;  // asked by the work, not yet answered
  std::optional<bool> answer;
  // How far the work has got, and whether the user has cancelled it: looked at without the lock.
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
  std::atomic<bool> cancelled{false};
};

// A progress dialog that, for work that may not stop, has no Cancel and ignores Escape and closing.
// While stepped aside it stays hidden, also when its own timer would show it.
class ProgressPanel::Dialog : public QProgressDialog {
 public:
  explicit Dialog(bool cancellable) : cancellable_(cancellable) {
    setWindowModality(Qt::ApplicationModal);
    setAutoReset(false);
    setAutoClose(false);
    setRange(0, kBarSteps);
    // The panel shows it itself, once the work has taken the show delay.
    setMinimumDuration(std::numeric_limits<int>::max());
    if (!cancellable) setCancelButton(nullptr);
  }

  void setHeldBack(bool held) {
    held_ = held;
    if (held && isVisible()) {
      wantsVisible_ = true;
      QProgressDialog::setVisible(false);
    } else if (!held && wantsVisible_) {
      wantsVisible_ = false;
      QProgressDialog::setVisible(true);
    }
  }

  void setVisible(bool visible) override {
    if (held_) {
      wantsVisible_ = visible;
      return;
    }
    QProgressDialog::setVisible(visible);
  }

  void reject() override {
    if (cancellable_) QProgressDialog::reject();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (cancellable_) {
      QProgressDialog::closeEvent(event);
    } else {
      event->ignore();
    }
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (!cancellable_ && event->matches(QKeySequence::Cancel)) return;
    QProgressDialog::keyPressEvent(event);
  }

 private:
  bool cancellable_;
  bool held_ = false;
  bool wantsVisible_ = false;
};

ProgressPanel::ProgressPanel(TextView messageText, bool cancellable)
    : message_(toQString(messageText)),
      cancellable_(cancellable),
      thread_(QThread::currentThread()),
      outer_(currentPanel()) {
  clock_.start();
  currentPanel() = this;
}

ProgressPanel::~ProgressPanel() {
  currentPanel() = outer_;
  if (dialog_) dialog_->hide();
}

void ProgressPanel::setFileName(const std::string& path) {
  title_ = decodedFileName(lastPathComponent(path));
  if (dialog_) dialog_->setWindowTitle(title_);
}

void ProgressPanel::standOver(QWidget* window) {
  windowModal_ = true;
  over_ = window;
}

void ProgressPanel::showDialog() {
  if (!dialog_) {
    Application::giveWindowsTheIcon();
    // Made only now that it shows: most work is over before the show delay, and a dialog takes
    // milliseconds to make, which every open and save would otherwise spend.
    dialog_ = std::make_unique<Dialog>(cancellable_);
    dialog_->setLabelText(message_);
    if (!title_.isEmpty()) dialog_->setWindowTitle(title_);
    if (windowModal_) {
      if (over_) dialog_->setParent(over_, dialog_->windowFlags() | Qt::Dialog);
      dialog_->setWindowModality(Qt::WindowModal);
    }
    dialog_->setHeldBack(asideCount_ > 0);
  }
  if (!dialog_->isVisible() && !dialog_->wasCanceled()) dialog_->show();
}

bool ProgressPanel::update(std::uint64_t done, std::uint64_t total) {
  if (aside_ && QThread::currentThread() != thread_) {
    aside_->total.store(total, std::memory_order_relaxed);
    aside_->done.store(done, std::memory_order_relaxed);
    return !aside_->cancelled.load(std::memory_order_relaxed);
  }
  const std::uint64_t shown =
      total == 0 ? kBarSteps : std::min<std::uint64_t>(done, total) * kBarSteps / total;
  // Quick work runs no events at all: nothing else (a timer, a posted open) runs in the middle of it.
  if (!dialog_ && clock_.elapsed() < delaySetting().count()) return true;
  if (!dialog_) showDialog();
  if (static_cast<int>(shown) != dialog_->value()) dialog_->setValue(static_cast<int>(shown));
  QApplication::processEvents(dialog_->isVisible() ? QEventLoop::AllEvents
                                                   : QEventLoop::ExcludeUserInputEvents);
  return !dialog_->wasCanceled();
}

void ProgressPanel::showAsideProgress(Aside& aside) {
  const std::uint64_t total = aside.total.load(std::memory_order_relaxed);
  const std::uint64_t done = aside.done.load(std::memory_order_relaxed);
  const std::uint64_t shown = total == 0 ? 0 : std::min(done, total) * kBarSteps / total;
  if (static_cast<int>(shown) != dialog_->value()) dialog_->setValue(static_cast<int>(shown));
  if (dialog_->wasCanceled()) aside.cancelled.store(true, std::memory_order_relaxed);
}

void ProgressPanel::runAside(const std::function<void()>& work) {
  Aside aside;
  aside.cancelled = dialog_ && dialog_->wasCanceled();  // in an earlier stage of the same work
  aside_ = &aside;
  std::exception_ptr thrown;     // by a question, on this thread
  std::exception_ptr workThrew;  // by the work
  QObject* waking = QCoreApplication::instance();
  const auto run = [&] {
    try {
      work();
    } catch (...) {
      workThrew = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(aside.mutex);
      aside.ended = true;
    }
    aside.changed.notify_all();
    // The event loop may be waiting for an event: this is one.
    QMetaObject::invokeMethod(
        waking, [] {}, Qt::QueuedConnection);
  };
  std::thread worker;
  try {
    worker = std::thread(run);
  } catch (const std::system_error&) {
    // No thread could be had (no memory for its stack): the work runs here, telling the panel as
    // work on this thread does.
    aside_ = nullptr;
    work();
    return;
  }
  // While the panel's thread runs events, it looks at the work's progress this often.
  QTimer look;
  look.setInterval(kAsideLookMilliseconds);
  for (;;) {
    const std::function<bool()>* question = nullptr;
    {
      std::unique_lock<std::mutex> lock(aside.mutex);
      const auto waitedFor = [&aside] { return aside.ended || (aside.question && !aside.answer); };
      // Within the show delay nothing else runs, as with quick work done on this thread.
      const auto left = std::chrono::milliseconds(delaySetting().count() - clock_.elapsed());
      if (left.count() > 0) aside.changed.wait_for(lock, left, waitedFor);
      if (aside.question && !aside.answer)
        question = aside.question;
      else if (aside.ended)
        break;
    }
    if (question) {
      bool answer = false;
      try {
        answer = (*question)();
      } catch (...) {
        // The work waits for an answer: it has one, and ends before this is thrown again.
        if (!thrown) thrown = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> lock(aside.mutex);
        aside.answer = answer;
      }
      aside.changed.notify_all();
      continue;
    }
    if (clock_.elapsed() < delaySetting().count()) continue;
    // The work has taken the show delay: the panel shows now, whether or not the work has told
    // anything yet, and the event loop runs while it goes on.
    showDialog();
    showAsideProgress(aside);
    if (!look.isActive()) look.start();
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    showAsideProgress(aside);
  }
  worker.join();
  aside_ = nullptr;
  if (workThrew) std::rethrow_exception(workThrew);
  if (thrown) std::rethrow_exception(thrown);
}

bool ProgressPanel::onPanelThread(const std::function<bool()>& ask) {
  Aside* aside = aside_;
  if (!aside || QThread::currentThread() == thread_) return ask();
  std::unique_lock<std::mutex> lock(aside->mutex);
  aside->question = &ask;
  aside->answer.reset();
  lock.unlock();
  aside->changed.notify_all();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
  lock.lock();
  aside->changed.wait(lock, [aside] { return aside->answer.has_value(); });
  const bool answer = *aside->answer;
  aside->question = nullptr;
  aside->answer.reset();
  return answer;
}

bool ProgressPanel::isPanelWindow(const QWidget* window) { return dynamic_cast<const Dialog*>(window); }

void ProgressPanel::setShowDelay(std::chrono::milliseconds delay) { delaySetting() = delay; }

ProgressPanel::StepAside::StepAside() : panel_(currentPanel()) {
  if (panel_ && panel_->asideCount_++ == 0 && panel_->dialog_) panel_->dialog_->setHeldBack(true);
}

ProgressPanel::StepAside::~StepAside() {
  if (panel_ && --panel_->asideCount_ == 0 && panel_->dialog_) panel_->dialog_->setHeldBack(false);
}

}  // namespace trellwick
