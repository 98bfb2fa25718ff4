// The names that window and menu resources give: every action reaches a responder, every outlet a
// control of its kind, every class is one the application has; a name that resolves to nothing stops
// the load with an error naming the resource and the name. An action sent at run time that no
// responder answers fails the test that sent it. The main menu is read once for every window.

#include <gtest/gtest-spi.h>

#include <QAction>
#include <QFile>
#include <QMenuBar>
#include <QStringList>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "tests/appkit/appkit_fixture.h"

namespace trellwick {
namespace {

class ResourcesTest : public AppkitTest {
 protected:
  // A copy of the compiled-in resource `name` in the test's folder with `from` replaced by `to`; its
  // path. The test fails when the resource does not hold `from`.
  std::string misspeltCopy(const QString& name, const QString& from, const QString& to) {
    QFile resource(":/resources/" + name);
    EXPECT_TRUE(resource.open(QIODevice::ReadOnly)) << name.toStdString();
    QString text = QString::fromUtf8(resource.readAll());
    EXPECT_TRUE(text.contains(from)) << from.toStdString();
    const std::string copy = path(name);
    writeFile(copy, text.replace(from, to).toStdString());
    return copy;
  }

  // Replaces the application by one whose main menu is the file at `menu`.
  void loadApplicationWithMainMenu(const std::string& menu) {
    writeFile(path("Application.json"),
              R"({"mainMenu": ")" + menu + R"(", "documentTypes": [{"class": "TestDocument"}]})");
    ASSERT_NO_FATAL_FAILURE(loadApplication(path("Application.json")));
  }
};

TEST_F(ResourcesTest, ANameThatResolvesToNothingStopsTheLoadAndTheErrorNamesTheResourceAndTheName) {
  struct Case {
    const char* rule;
    QString resource;  // the one copied with the fault
    QString from;
    QString to;
    std::string error;  // "%" stands for the copy's path
  };
  const Case cases[] = {
      {"an action of a control", "TestDocument.ui", "<string>addRow:</string>", "<string>adRow:</string>",
       "The window resource % names the action adRow:, which no responder answers."},
      {"an action of a menu command", "TestMainMenu.ui", "<string>saveDocument:</string>",
       "<string>saveDocumnt:</string>",
       "The main menu % names the action saveDocumnt:, which no responder answers."},
      {"an outlet", "TestDocument.ui", R"(name="keyField")", R"(name="keyFeild")",
       "The window resource % has no control named keyField, which the document has an outlet for."},
      {"an outlet's control of another kind", "TestDocument.ui",
       R"(<widget class="QLineEdit" name="keyField"/>)", R"(<widget class="QLabel" name="keyField"/>)",
       "The window resource % has no control named keyField of the kind the document has an outlet for."},
      {"a widget class", "TestDocument.ui", R"(class="QTableView")", R"(class="QTabelView")",
       "The resource % names the class QTabelView, which the application does not have."},
      {"a layout class", "TestDocument.ui", R"(class="QVBoxLayout" name="choicesLayout")",
       R"(class="QVBoxLayuot" name="choicesLayout")",
       "The resource % names the class QVBoxLayuot, which the application does not have."},
  };
  for (const Case& c : cases) {
    const std::string copy = misspeltCopy(c.resource, c.from, c.to);
    TestDocument document;
    if (c.resource == "TestMainMenu.ui")
      ASSERT_NO_FATAL_FAILURE(loadApplicationWithMainMenu(copy));
    else
      document.nibName = copy;
    Error error;
    EXPECT_FALSE(document.makeWindowControllers(&error)) << c.rule;
    std::string expected = c.error;
    expected.replace(expected.find('%'), 1, copy);
    EXPECT_EQ(error.description, expected) << c.rule;
    EXPECT_EQ(document.windowController(), nullptr) << c.rule;
    ASSERT_NO_FATAL_FAILURE(loadApplication(":/resources/TestApplication.json"));
  }
}

TEST_F(ResourcesTest, AFileWhoseWindowResourceNamesAnUnknownActionDoesNotOpenAndTheAlertSaysWhy) {
  const std::string copy =
      misspeltCopy("TestDocument.ui", "<string>popUpPicked:</string>", "<string>popUpPickd:</string>");
  ResourceClasses classes = resourceClasses();
  classes.documents["MisspeltDocument"] = [copy] {
    auto document = std::make_unique<TestDocument>();
    document->nibName = copy;
    return document;
  };
  setResourceClasses(classes);
  controller().setDocumentTypes({DocumentType{"Test document", "MisspeltDocument", {"tdoc"}, {}}});
  answerer.pressButton("OK");
  EXPECT_EQ(open("misspelt.tdoc", "a=1\n"), nullptr);
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].text, "The document \u201Cmisspelt.tdoc\u201D could not be opened.");
  EXPECT_EQ(answerer.shown()[0].informativeText.toStdString(),
            "The window resource " + copy + " names the action popUpPickd:, which no responder answers.");
  EXPECT_TRUE(controller().documents().empty());
}

// The main menu resource is read once, as the application loads its description: each window's menu
// bar is made of what was read, a bar of its own with every command, also once the file is gone.
TEST_F(ResourcesTest, TheMainMenuIsReadOnceAndEachWindowsMenuBarIsMadeOfWhatWasRead) {
  QFile resource(":/resources/TestMainMenu.ui");
  ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
  const std::string menu = path("MainMenu.ui");
  writeFile(menu, resource.readAll().toStdString());
  ASSERT_NO_FATAL_FAILURE(loadApplicationWithMainMenu(menu));
  ASSERT_TRUE(QFile::remove(QString::fromStdString(menu)));

  const auto commandsOf = [](TestDocument* document) {
    QStringList commands;
    for (QAction* action : document->windowController()->window()->menuBar()->findChildren<QAction*>())
      if (action->property("action").isValid()) commands << action->property("action").toString();
    commands.sort();
    return commands;
  };
  TestDocument* first = open("first.tdoc", "a=1\n");
  TestDocument* second = open("second.tdoc", "b=2\n");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first->windowController()->window()->menuBar(), second->windowController()->window()->menuBar());
  EXPECT_TRUE(commandsOf(first).contains("saveDocument:"));
  EXPECT_TRUE(commandsOf(first).contains("terminate:"));
  EXPECT_EQ(commandsOf(second), commandsOf(first));
}

// Loading checks the names a resource gives; a name that code gives a control later is checked when
// it is sent: reaching no responder, it fails the test.
TEST_F(ResourcesTest, AnActionThatNoResponderAnswersFailsTheTestThatSendsIt) {
  TestDocument* document = open("sent.tdoc", "a=1\n");
  ASSERT_NE(document, nullptr);
  document->addButton->setAction("adRow:");
  ::testing::TestPartResultArray failures;
  bool sent = true;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    QTest::mouseClick(document->addButton->widget(), Qt::LeftButton);
    sent = document->windowController()->sendAction("savDocument:", nullptr);
  }
  EXPECT_FALSE(sent);
  EXPECT_TRUE(document->actionsReceived.empty());
  ASSERT_EQ(failures.size(), 2);
  EXPECT_EQ(
      failures.GetTestPartResult(0).message(),
      std::string("Failed\ntrellwick.actions: No responder answers the action adRow: that addButton sent."));
  EXPECT_EQ(failures.GetTestPartResult(1).message(),
            std::string("Failed\ntrellwick.actions: No responder answers the action savDocument:."));
}

}  // namespace
}  // namespace trellwick
