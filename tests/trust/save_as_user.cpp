// A helper of the permission tests, run by them as an unprivileged user (permission bits do not stop
// root): opens the vmx file named by its argument in the real window on the offscreen platform, adds
// the entry edited = yes through the fields, presses Ctrl+S, and prints what the user saw:
//   title<TAB>window title                            before the save (the edited marker "*" shown)
//   status<TAB>status line                            before the save
//   dialog<TAB>message text<TAB>informative text     one line for each alert shown (each is dismissed)
//   panel<TAB>window title                            one line for each file panel shown (cancelled)
//   edited<TAB>0 or 1                                 whether the document is still edited afterwards
// Exits 0 once it got that far, 2 when the file did not open.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <vector>

#include "app/application_classes.h"
#include "document/vmx_editor.h"
#include "platform/appkit/application.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "resources/compiled_nibs.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/test_application.h"

int main(int argc, char** argv) {
  using namespace trellwick;
  if (argc != 2) return 64;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::testApplication();
  int status = 0;
  {
    setResourceClasses(applicationClasses());
    setCompiledNibs(compiledNibs());
    Application application;
    Error error;
    if (!application.loadDescription(":/resources/Application.json", &error)) return 70;
    DocumentController::sharedDocumentController().setDocumentTypes(application.description().documentTypes);
    testing::ModalAnswerer answerer;  // no answer queued: every alert is recorded and dismissed

    auto* document = dynamic_cast<VMXEditor*>(
        DocumentController::sharedDocumentController().openDocumentWithContentsOfFile(argv[1]));
    if (!document) {
      status = 2;
    } else {
      Window* window = document->windowController()->window();
      auto* key = window->findChild<QLineEdit*>("editNewKey");
      auto* value = window->findChild<QLineEdit*>("editNewValue");
      QTest::keyClicks(key, "edited");
      QTest::keyClicks(value, "yes");
      QTest::mouseClick(window->findChild<QPushButton*>("addButton"), Qt::LeftButton);
      window->activateWindow();
      QApplication::setActiveWindow(window);
      std::printf("title\t%s\n", window->windowTitle().replace("[*]", "*").toUtf8().constData());
      auto* statusLine = window->findChild<QLabel*>("statusText");
      std::printf("status\t%s\n", statusLine ? statusLine->text().toUtf8().constData() : "");
      QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
      QApplication::processEvents();
      for (const testing::ShownDialog& shown : answerer.shown())
        if (shown.className == "QFileDialog")
          std::printf("panel\t%s\n", shown.title.toUtf8().constData());
        else
          std::printf("dialog\t%s\t%s\n", shown.text.toUtf8().constData(),
                      shown.informativeText.toUtf8().constData());
      std::printf("edited\t%d\n", document->isDocumentEdited() ? 1 : 0);
    }
    DocumentController::releaseSharedDocumentController();
  }
  QApplication::processEvents();
  return status;
}
