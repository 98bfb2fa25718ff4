#include "platform/appkit/progress_panel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressDialog>
#include <algorithm>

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

}  // namespace

// A progress dialog that, for work that may not stop, has no Cancel and ignores Escape and closing.
// While stepped aside it stays hidden, also when its own timer would show it.
class ProgressPanel::Dialog : public QProgressDialog {
 public:
  explicit Dialog(bool cancellable) : cancellable_(cancellable) {
    setWindowModality(Qt::ApplicationModal);
    setAutoReset(false);
    setAutoClose(false);
    setRange(0, kBarSteps);
    setMinimumDuration(static_cast<int>(delaySetting().count()));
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
    : dialog_(std::make_unique<Dialog>(cancellable)), outer_(currentPanel()) {
  dialog_->setLabelText(toQString(messageText));
  dialog_->setValue(0);  // starts the clock
  clock_.start();
  currentPanel() = this;
}

ProgressPanel::~ProgressPanel() {
  currentPanel() = outer_;
  dialog_->hide();
}

void ProgressPanel::setFileName(const std::string& path) {
  dialog_->setWindowTitle(decodedFileName(lastPathComponent(path)));
}

bool ProgressPanel::update(std::uint64_t done, std::uint64_t total) {
  const std::uint64_t shown =
      total == 0 ? kBarSteps : std::min<std::uint64_t>(done, total) * kBarSteps / total;
  // The dialog shows itself once its minimum duration has passed, as its value moves.
  if (static_cast<int>(shown) != dialog_->value()) dialog_->setValue(static_cast<int>(shown));
  // Quick work runs no events at all: nothing else (a timer, a posted open) runs in the middle of it.
  if (!dialog_->isVisible() && clock_.elapsed() < delaySetting().count()) return !dialog_->wasCanceled();
  QApplication::processEvents(dialog_->isVisible() ? QEventLoop::AllEvents
                                                   : QEventLoop::ExcludeUserInputEvents);
  return !dialog_->wasCanceled();
}

bool ProgressPanel::isPanelWindow(const QWidget* window) { return dynamic_cast<const Dialog*>(window); }

void ProgressPanel::setShowDelay(std::chrono::milliseconds delay) { delaySetting() = delay; }

ProgressPanel::StepAside::StepAside() : panel_(currentPanel()) {
  if (panel_ && panel_->asideCount_++ == 0) panel_->dialog_->setHeldBack(true);
}

ProgressPanel::StepAside::~StepAside() {
  if (panel_ && --panel_->asideCount_ == 0) panel_->dialog_->setHeldBack(false);
}

}  // namespace trellwick
