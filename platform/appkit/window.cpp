#include "platform/appkit/window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/document_controller.h"
#include "platform/appkit/file_name_conversion.h"
#include "platform/appkit/window_controller.h"

namespace trellwick {
namespace {

std::vector<std::string> localFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(localFilePath(url));
  return files;
}

}  // namespace

Window::Window(WindowController* windowController, QWidget* parent)
    : QMainWindow(parent), windowController_(windowController) {
  setAcceptDrops(true);
}

void Window::closeEvent(QCloseEvent* event) {
  if (windowController_ && !windowController_->windowShouldClose()) {
    event->ignore();
    return;
  }
  event->accept();
}

void Window::dragEnterEvent(QDragEnterEvent* event) {
  if (!localFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void Window::dragMoveEvent(QDragMoveEvent* event) {
  if (!localFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void Window::dropEvent(QDropEvent* event) {
  std::vector<std::string> files = localFiles(event->mimeData());
  if (files.empty()) return;
  event->acceptProposedAction();
  // Queued on the application, not on this window, so that the files open even when the window has
  // closed by then.
  QTimer::singleShot(0, QCoreApplication::instance(), [files = std::move(files)] {
    for (const std::string& file : files)
      DocumentController::sharedDocumentController().openDocumentWithContentsOfFile(file);
  });
}

}  // namespace trellwick

namespace trellwick {

void Window::afterFirstPaint(std::function<void()> work) {
  afterPaint_.push_back(std::move(work));
  if (painted_ && afterPaint_.size() == 1) QTimer::singleShot(0, this, [this] { runAfterPaint(); });
}

void Window::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  if (!afterPaint_.empty()) QTimer::singleShot(0, this, [this] { runAfterPaint(); });
}

void Window::runAfterPaint() {
  std::vector<std::function<void()>> work;
  work.swap(afterPaint_);
  for (const std::function<void()>& step : work) step();
}

}  // namespace trellwick
