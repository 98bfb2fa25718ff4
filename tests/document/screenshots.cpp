// Renders the two tabs of the document window over a vmx file to FOLDER/entries-tab.png and
// FOLDER/presets-tab.png, and the window with its bars showing to FOLDER/bars.png, to look at them;
// with POINTS, in a font of that many points. Run with QT_QPA_PLATFORM=offscreen (and QT_SCALE_FACTOR=2
// for a screen of twice the density).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "document/vmx_editor.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/resource_classes.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "resources/compiled_nibs.h"
#include "tests/support/test_application.h"

namespace {

using namespace trellwick;

// How many bars show in `window`, by their texts.
int barsShown(const QWidget* window) {
  int shown = 0;
  for (const QLabel* text : window->findChildren<QLabel*>("messageBarText")) shown += text->isVisible();
  return shown;
}

// A copy of `file` opened, its machine's lock folder made and a line appended by this program, as the
// hypervisor would: the window shows the warning and the note of the change, as the user sees them.
bool renderBars(DocumentController& controller, const char* file, const QDir& folder) {
  QTemporaryDir scratch;
  const QString copy = scratch.filePath(QFileInfo(QString::fromLocal8Bit(file)).fileName());
  if (!scratch.isValid() || !QFile::copy(QString::fromLocal8Bit(file), copy)) return false;
  auto* document = dynamic_cast<VMXEditor*>(controller.openDocumentWithContentsOfFile(copy.toStdString()));
  if (!document) return false;
  Window* window = document->windowController()->window();
  window->show();
  QDir(scratch.path()).mkdir(QFileInfo(copy).fileName() + ".lck");
  QFile appended(copy);
  if (!appended.open(QIODevice::Append) || appended.write("memsize = \"8192\"\n") < 0) return false;
  appended.close();
  if (!QTest::qWaitFor([window] { return barsShown(window) == 2; }, 10000)) return false;
  const bool saved = window->grab().save(folder.filePath("bars.png"));
  document->close();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s FILE.vmx FOLDER [POINTS]\n", argv[0]);
    return 2;
  }
  testing::testApplication();
  if (argc == 4) {
    QFont font = QApplication::font();
    font.setPointSize(std::atoi(argv[3]));
    QApplication::setFont(font);
  }
  setResourceClasses({.delegates = {}, .documents = {{"VMXEditor", makeInstance<VMXEditor>}}});
  setCompiledNibs(compiledNibs());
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
  document->close();
  if (!renderBars(controller, argv[1], folder)) return 1;
  DocumentController::releaseSharedDocumentController();
  return 0;
}
