#pragma once

#include <QMainWindow>
#include <functional>
#include <vector>

namespace trellwick {

class WindowController;

// The QMainWindow of one document. Closing it (title-bar close, or the Close command) goes through
// the document's Save / Don't Save / Cancel question. Files dropped on it open each in its own
// window, as files named on the command line do (DocumentController::openDocumentWithContentsOfFile).
class Window : public QMainWindow {
 public:
  explicit Window(WindowController* windowController, QWidget* parent = nullptr);
  void detachFromController() { windowController_ = nullptr; }
  // The controller of the window's document; null once it is detached.
  WindowController* windowController() const { return windowController_; }

  // Runs `work` once the window has first been painted, back in the event loop: what the user does
  // not see at once (a field's clear button, which shows only once there is text) need not keep the
  // window from showing. Work asked for after that paint runs at the next turn of the event loop.
  void afterFirstPaint(std::function<void()> work);

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A drag is taken when it carries at least one local file.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  // The files open once the drop has returned, so that the program that dragged them is not kept
  // waiting by a question a file brings up.
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void runAfterPaint();

  WindowController* windowController_;
  bool painted_ = false;
  std::vector<std::function<void()>> afterPaint_;
};

}  // namespace trellwick
