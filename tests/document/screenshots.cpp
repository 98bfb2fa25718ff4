// Renders the two tabs of the document window over a vmx file to FOLDER/entries-tab.png and
// FOLDER/presets-tab.png, to look at them. Run with QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTabWidget>
#include <cstdio>
#include <functional>
#include <string>

#include "document/vmx_editor.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/resource_classes.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "tests/support/test_application.h"

int main(int argc, char** argv) {
  using namespace trellwick;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE.vmx FOLDER\n", argv[0]);
    return 2;
  }
  testing::testApplication();
  setResourceClasses({.delegates = {}, .documents = {{"VMXEditor", makeInstance<VMXEditor>}}});
  DocumentController& controller = DocumentController::sharedDocumentController();
  controller.setDocumentTypes({DocumentType{"Virtual machine configuration", "VMXEditor", {"vmx"}, {}}});
  auto* document = dynamic_cast<VMXEditor*>(controller.openDocumentWithContentsOfFile(argv[1]));
  if (!document) return 1;
  Window* window = document->windowController()->window();
  auto* tabs = window->findChild<QTabWidget*>("tabView");
  QDir folder(QString::fromLocal8Bit(argv[2]));
  const char* names[] = {"entries-tab.png", "presets-tab.png"};
  for (int tab = 0; tab < 2; ++tab) {
    tabs->setCurrentIndex(tab);
    QApplication::processEvents();
    if (!window->grab().save(folder.filePath(names[tab]))) return 1;
  }
  DocumentController::releaseSharedDocumentController();
  return 0;
}
