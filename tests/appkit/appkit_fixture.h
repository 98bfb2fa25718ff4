#pragma once

// The fixture of the platform's GUI tests: the test application with TestApplication.json (its
// main menu and the TestDocument type), a temporary folder, and an answerer for modal dialogs.

#include <QString>
#include <string>

#include "platform/appkit/document_controller.h"
#include "platform/appkit/resource_classes.h"
#include "tests/appkit/test_document.h"
#include "tests/support/gui_test.h"

namespace trellwick {

class AppkitTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GuiTest::SetUp());
    setResourceClasses({.delegates = {{"TestAppDelegate", makeInstance<TestAppDelegate>}},
                        .documents = {{"TestDocument", makeInstance<TestDocument>}}});
    ASSERT_NO_FATAL_FAILURE(loadApplication(":/resources/TestApplication.json"));
    controller().setDocumentTypes(application->description().documentTypes);
  }

  // Writes `bytes` to `name` in the folder and opens it.
  TestDocument* open(const QString& name, const std::string& bytes) {
    writeFile(path(name), bytes);
    return dynamic_cast<TestDocument*>(controller().openDocumentWithContentsOfFile(path(name)));
  }
};

}  // namespace trellwick
