#pragma once

// A panel that shows how far long work on a file has got: a message naming the file, a bar, and
// Cancel where the work may stop. It shows only once the work has taken longer than its show delay,
// so that quick work shows nothing. No threads: the work calls update() as it goes, which lets the event
// loop run, so that the windows keep drawing and Cancel can be pressed.

#include <QElapsedTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/text.h"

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

  // The work has done `done` of `total`. Shows the panel once the show delay has passed, then lets
  // the event loop run: while the panel shows, it is modal to the whole application, so other windows
  // draw but take no input; before it shows, only events that are no input run, and none at all
  // within the show delay, so that quick work runs as if there were no panel. False once the user has
  // cancelled.
  bool update(std::uint64_t done, std::uint64_t total);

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
  std::unique_ptr<Dialog> dialog_;
  QElapsedTimer clock_;   // since the work began
  ProgressPanel* outer_;  // the panel that was the current one before this
  int asideCount_ = 0;
};

}  // namespace trellwick
