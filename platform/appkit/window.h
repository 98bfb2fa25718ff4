#pragma once

#include <QMainWindow>

namespace trellwick {

class WindowController;

// The QMainWindow of one document. Closing it (title-bar close, or the Close command) goes through
// the document's Save / Don't Save / Cancel question.
class Window : public QMainWindow {
 public:
  explicit Window(WindowController* windowController, QWidget* parent = nullptr);
  void detachFromController() { windowController_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  WindowController* windowController_;
};

}  // namespace trellwick
