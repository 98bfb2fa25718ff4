#pragma once

// A panel that shows how far long work on a file has got: a message naming the file, a bar, and
// Cancel where the work may stop. It shows only once the work has taken longer than its show delay,
// so that quick work shows nothing. Work done on the panel's own thread calls update() as it goes, which
// lets the event loop run, so that the windows keep drawing and Cancel can be pressed. Work that may run
// long before it can tell how far it has got (reading the bytes, deciding how they decode) runs aside,
// on a thread of its own (runAside), while the panel's thread shows the panel and runs the event loop.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/text.h"

class QThread;
class QWidget;

namespace trellwick {

class ProgressPanel {
 public:
  // Starts the clock. `cancellable` false: the panel has no Cancel, and Escape or closing it does not
  // stop the work.
  ProgressPanel(TextView messageText, bool cancellable);
  ~ProgressPanel();
  ProgressPanel(const ProgressPanel&) = delete;
  ProgressPanel& operator=(const ProgressPanel&) = delete;

  // The title, the file's name as alerts show it.
  void setFileName(const std::string& path);

  // The panel stands over `window`, the window of the document the work is for, modal to it alone;
  // with no window, it stands over none and keeps no other window from taking input. Before it shows;
  // without a call, the panel is modal to the whole application.
  void standOver(QWidget* window);

  // The work has done `done` of `total`. Shows the panel once the show delay has passed, then lets
  // the event loop run: while the panel shows, it is modal to the whole application, so other windows
  // draw but take no input; before it shows, only events that are no input run, and none at all
  // within the show delay, so that quick work runs as if there were no panel. False once the user has
  // cancelled.
  // Called from the work of runAside, it only notes how far the work has got, for the panel's thread
  // to show, and answers whether the user has cancelled.
  bool update(std::uint64_t done, std::uint64_t total);

  // Runs `work` on a thread of its own and waits here for it to end. Within the show delay no event
  // runs, as with quick work done here; once the delay has passed the panel shows, and the event loop
  // runs until the work is done, so that the other windows keep drawing and taking keys. The work
  // tells how far it has got through update() and hands questions to this thread through
  // onPanelThread. What the work throws is thrown here again once it has ended.
  void runAside(const std::function<void()>& work);

  // From the work of runAside: runs `ask` on the panel's thread (an alert, which is modal there) and
  // waits for its answer. Anywhere else it runs `ask` at once.
  bool onPanelThread(const std::function<bool()>& ask);

  // How long work runs before its panel shows: half a second. Tests set 0.
  static void setShowDelay(std::chrono::milliseconds delay);

  // Whether `window` is the window of a panel: no window for an alert to stand over, since the panel
  // steps aside while the alert shows.
  static bool isPanelWindow(const QWidget* window);

  // While one lives, the panel that shows, if any, steps aside: an alert that asks during the work is
  // not hidden behind it. The panel shows again afterwards.
  class StepAside {
   public:
    StepAside();
    ~StepAside();
    StepAside(const StepAside&) = delete;
    StepAside& operator=(const StepAside&) = delete;

   private:
    ProgressPanel* panel_;
  };

 private:
  class Dialog;
  struct Aside;
  // Shows the panel's bar as far as the work aside has got, and notes a Cancel for it.
  void showAsideProgress(Aside& aside);

  // Makes the dialog, the first time, and shows it.
  void showDialog();

  QString message_;
  QString title_;
  bool cancellable_;
  bool windowModal_ = false;  // standOver was called
  QPointer<QWidget> over_;
  QThread* thread_;                 // the panel's own, where its dialog lives
  std::unique_ptr<Dialog> dialog_;  // made once the panel shows
  Aside* aside_ = nullptr;          // while runAside runs
  QElapsedTimer clock_;             // since the work began
  ProgressPanel* outer_;            // the panel that was the current one before this
  int asideCount_ = 0;
};

}  // namespace trellwick
