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
