// Launching, the shared document controller, the Open command, the end of the run and Quit.

#include <QFileDialog>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/application_description.h"
#include "platform/appkit/open_panel.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "tests/appkit/appkit_fixture.h"

namespace trellwick {
namespace {

// Stands in for the shared controller so a test can see that the Open command calls the
// overridable panel step. It keeps the types it was handed and the panel's package setting, and
// passes the panel's own answer back unchanged.
class RecordingController : public DocumentController {
 public:
  int runModalOpenPanel(OpenPanel& openPanel, const std::vector<std::string>& types) override {
    // Set before the modal run and read back after it, so `packagesBrowsable` is true only if the
    // panel still holds the setting once the user has answered.
    openPanel.setTreatsFilePackagesAsDirectories(true);
    typesAsked = types;
    int answer = openPanel.runModalForTypes(types);
    packagesBrowsable = openPanel.treatsFilePackagesAsDirectories();
    return answer;
  }
  std::vector<std::string> typesAsked;
  bool packagesBrowsable = false;
};

class ApplicationTest : public AppkitTest {
 protected:
  // Runs after the base SetUp, which loads the application and hands the document types to a
  // controller. Releasing the shared controller lets each test decide its class by its own first
  // request. The counters are static and would otherwise carry over from earlier tests in the same
  // process.
  void SetUp() override {
    AppkitTest::SetUp();
    DocumentController::releaseSharedDocumentController();  // launching makes it
    TestAppDelegate::willFinishLaunchingCalls = 0;
    TestAppDelegate::untitledQuestions = 0;
  }
};

TEST_F(ApplicationTest, SharedDocumentControllerIsMadeAtTheFirstRequestAsItsClass) {
  // The first request fixes the class for the rest of the test. Later requests by the base class,
  // with or without the template argument, are met by the same object, since a RecordingController
  // is a DocumentController.
  DocumentController& first = DocumentController::sharedDocumentController<RecordingController>();
  EXPECT_NE(dynamic_cast<RecordingController*>(&first), nullptr);
  EXPECT_EQ(&DocumentController::sharedDocumentController(), &first);
  EXPECT_EQ(&DocumentController::sharedDocumentController<DocumentController>(), &first);
  EXPECT_EQ(&DocumentController::sharedDocumentController<RecordingController>(), &first);
}

// A controller of another class than the shared one cannot be had: the request ends the program,
// rather than answering the shared controller as if it were of the class asked for.
TEST_F(ApplicationTest, ARequestForAnotherClassThanTheSharedControllersEndsTheProgram) {
  // A sibling of RecordingController: both derive from DocumentController, but neither is the
  // other, so the shared object cannot be given out as this class.
  class OtherController : public DocumentController {};
  // In this style the child process runs the test again from its start instead of going on from a
  // bare fork, so the request below that makes the shared controller is repeated there too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the test's process has Qt's threads
  DocumentController::sharedDocumentController<RecordingController>();
  EXPECT_DEATH(DocumentController::sharedDocumentController<OtherController>(),
               "The shared document controller was asked for as a .*OtherController, but it is a "
               ".*RecordingController\\.");
}

// The unreadable file stands between two good ones, so the count of two documents also shows that
// a failure does not stop the files after it.
TEST_F(ApplicationTest, LaunchOpensEachFileInItsOwnWindowAndSkipsOneThatFailsToRead) {
  ASSERT_NE(dynamic_cast<TestAppDelegate*>(application->delegate()), nullptr) << "made from the main menu";
  writeFile(path("one.tdoc"), "a=1\n");
  writeFile(path("bad.tdoc"), "unreadable");
  writeFile(path("two.tdoc"), "b=2\n");
  // Queued ahead of the launch, because the alert for bad.tdoc is modal and finishLaunching does
  // not return until it is answered.
  answerer.pressButton("OK");
  application->finishLaunching({path("one.tdoc"), path("bad.tdoc"), path("two.tdoc")});

  EXPECT_EQ(TestAppDelegate::willFinishLaunchingCalls, 1);
  // With files to open, the delegate is not asked whether to make an untitled document, even
  // though one of them failed.
  EXPECT_EQ(TestAppDelegate::untitledQuestions, 0);
  ASSERT_EQ(controller().documents().size(), 2u);
  EXPECT_NE(controller().documents()[0]->windowController()->window(),
            controller().documents()[1]->windowController()->window());
  EXPECT_TRUE(controller().documents()[1]->windowController()->window()->isVisible());
  EXPECT_EQ(answerer.shown().size(), 1u);
  EXPECT_FALSE(runHasEnded());

  // The run ends when the last window closes.
  controller().documents()[0]->windowController()->window()->close();
  EXPECT_FALSE(runHasEnded());
  // Index 0 again: closing the first window took its document out of the list, so two.tdoc has
  // moved from index 1 to 0.
  controller().documents()[0]->windowController()->window()->close();
  EXPECT_TRUE(controller().documents().empty());
  EXPECT_TRUE(runHasEnded());
}

TEST_F(ApplicationTest, WithNoFileAndNoUntitledDocumentTheOpenPanelShowsAndCancelEndsTheRun) {
  // The key has to be waiting before the launch, which runs the open panel modally inside
  // finishLaunching.
  answerer.pressKey(Qt::Key_Escape);
  application->finishLaunching({});
  EXPECT_EQ(TestAppDelegate::untitledQuestions, 1);
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].className, "QFileDialog");
  EXPECT_TRUE(controller().documents().empty());
  EXPECT_TRUE(runHasEnded());
}

TEST_F(ApplicationTest, OpenCommandGoesThroughTheSubclassesOpenPanel) {
  RecordingController& recording = DocumentController::sharedDocumentController<RecordingController>();
  // This controller was made after SetUp released the earlier one, so it needs the document types
  // itself; they are where the "tdoc" in `typesAsked` comes from.
  recording.setDocumentTypes(application->description().documentTypes);
  writeFile(path("chosen.tdoc"), "a=1\n");
  answerer.chooseFile(QString::fromStdString(path("chosen.tdoc")));
  EXPECT_EQ(recording.openDocument(), NSOKButton);
  EXPECT_EQ(recording.typesAsked, std::vector<std::string>{"tdoc"});
  EXPECT_TRUE(recording.packagesBrowsable);
  ASSERT_EQ(recording.documents().size(), 1u);
  EXPECT_EQ(recording.documents()[0]->fileName(), path("chosen.tdoc"));

  answerer.pressKey(Qt::Key_Escape);
  EXPECT_EQ(recording.openDocument(), NSCancelButton);
  EXPECT_EQ(recording.documents().size(), 1u);
  // `shown` counts over the whole test: one panel for the chosen file and one for the cancelled
  // one. An alert after the cancel would make it three.
  EXPECT_EQ(answerer.shown().size(), 2u) << "a cancelled panel shows nothing more";
}

TEST_F(ApplicationTest, QuitAsksAboutEachEditedDocumentAndCancelKeepsEverythingOpen) {
  writeFile(path("one.tdoc"), "a=1\n");
  writeFile(path("two.tdoc"), "b=2\n");
  application->finishLaunching({path("one.tdoc"), path("two.tdoc")});
  // Only the change count is raised and the rows stay as read, so both files hold their first
  // contents at the end, whether saved or not.
  for (Document* document : controller().documents()) document->updateChangeCount(NSChangeDone);

  // Answers are used in the order the questions come: one.tdoc is given up, then two.tdoc cancels.
  // Both documents must still be open afterwards, so a "Don't Save" closes nothing until the last
  // question is answered.
  answerer.pressButton("Don't Save");
  answerer.pressButton("Cancel");
  application->terminate();
  EXPECT_EQ(controller().documents().size(), 2u);
  EXPECT_FALSE(runHasEnded());

  answerer.pressButton("Don't Save");
  answerer.pressButton("Save");
  // The second round goes through the action name, as a menu command would, and asks about both
  // documents again because the cancelled quit left them edited.
  EXPECT_TRUE(application->sendAction("terminate:", nullptr));
  EXPECT_TRUE(controller().documents().empty());
  EXPECT_TRUE(runHasEnded());
  EXPECT_EQ(readFile(path("one.tdoc")), "a=1\n");
  EXPECT_EQ(readFile(path("two.tdoc")), "b=2\n");
  // Two rounds of two questions. Index 1 is the second question of the first round, hence the name
  // two.tdoc.
  ASSERT_EQ(answerer.shown().size(), 4u);
  EXPECT_EQ(answerer.shown()[1].text,
            "Do you want to save the changes you made in the document \u201Ctwo.tdoc\u201D?");
}

TEST_F(ApplicationTest, DescriptionNamesTheMainMenuAndTheDocumentTypes) {
  const ApplicationDescription& description = application->description();
  EXPECT_EQ(description.mainMenu, ":/resources/TestMainMenu.ui");
  ASSERT_EQ(description.documentTypes.size(), 1u);
  EXPECT_EQ(description.documentTypes[0].className, "TestDocument");
  EXPECT_EQ(description.documentTypes[0].extensions, std::vector<std::string>{"tdoc"});
  EXPECT_EQ(description.documentTypes[0].mimeTypes, std::vector<std::string>{"application/x-trellwick-test"});

  struct Case {
    const char* json;
    const char* fault;
  };
  // Each text breaks one rule and keeps the ones checked with it: the last has a menu and a type,
  // but the type gives only extensions. The fault is looked for as a part of the message, which
  // may say more around it.
  for (Case c : {Case{"[1]", "is not a JSON object"},
                 Case{R"({"documentTypes":[{"class":"X"}]})", "names no mainMenu"},
                 Case{R"({"mainMenu":"m.ui"})", "declares no document type"},
                 Case{R"({"mainMenu":"m.ui","documentTypes":[{"extensions":["x"]}]})", "names no class"}}) {
    writeFile(path("description.json"), c.json);
    ApplicationDescription read;
    Error error;
    EXPECT_FALSE(readApplicationDescription(path("description.json"), read, &error)) << c.json;
    EXPECT_NE(error.description.find(c.fault), std::string::npos) << error.description;
  }
  ApplicationDescription read;
  Error error;
  EXPECT_FALSE(readApplicationDescription(path("absent.json"), read, &error));
}

TEST_F(ApplicationTest, ApplicationMainRunsUntilTheLastWindowCloses) {
  application.reset();  // ApplicationMain makes its own
  writeFile(path("main.tdoc"), "a=1\n");
  std::string file = path("main.tdoc");
  bool opened = false;
  // The zero timeout fires once an event loop runs, which here is inside ApplicationMain. The
  // captured locals stay alive because that call blocks until the run ends.
  QTimer::singleShot(0, [&] {
    const auto& documents = DocumentController::sharedDocumentController().documents();
    // Recorded here and checked later, because the document is gone by the time ApplicationMain
    // returns.
    opened = documents.size() == 1 && documents[0]->fileName() == file;
    // Closing the only window is what ends the run; without it the call below would not return.
    if (!documents.empty()) documents[0]->windowController()->window()->close();
  });
  EXPECT_EQ(ApplicationMain("trellwick", {file}, ":/resources/TestApplication.json"), 0);
  EXPECT_TRUE(opened);
  EXPECT_EQ(TestAppDelegate::willFinishLaunchingCalls, 1);
}

}  // namespace
}  // namespace trellwick
