#include "platform/appkit/window.h"

#include <QCloseEvent>

#include "platform/appkit/window_controller.h"

namespace trellwick {

Window::Window(WindowController* windowController, QWidget* parent)
    : QMainWindow(parent), windowController_(windowController) {}

void Window::closeEvent(QCloseEvent* event) {
  if (windowController_ && !windowController_->windowShouldClose()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace trellwick
