#pragma once

// The fixture of the trust tests: the document's fixture (the controls of an opened document's real
// window, driven as a user drives them) with the application's real description loaded, so that the
// window has the main menu and the vmx document type is the one the executable declares.

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include "app/application_classes.h"
#include "tests/document/vmx_editor_fixture.h"
#include "tests/model/saved_header.h"

namespace trellwick {

class TrustTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VMXEditorTest::SetUp());
    setResourceClasses(applicationClasses());
    ASSERT_NO_FATAL_FAILURE(loadApplication(":/resources/Application.json"));
    controller().setDocumentTypes(application->description().documentTypes);
  }

  // What a user does:

  // Types `text` at the end of what the field holds.
  static void typeAtEnd(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, text);
  }

  // Ctrl+S in the document's window, as the user presses it.
  void pressSave() {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
  }
};

}  // namespace trellwick
