// The application shell on the real resources (the main menu, the application description and the
// document window): what launching opens, which document controller the run gets, and the open panel.

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "app/application_classes.h"
#include "app/doc_controller.h"
#include "document/vmx_editor.h"
#include "platform/appkit/application.h"
#include "platform/appkit/document.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/open_panel.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "tests/support/gui_test.h"

namespace trellwick {
namespace {

constexpr char kMachine[] = "displayName = \"Test machine\"\nmemsize = \"2048\"\n";

// An open panel that records how it was run and answers `answer` without showing anything, to see
// what runModalOpenPanel hands to the panel and back.
class RecordingOpenPanel : public OpenPanel {
 public:
  explicit RecordingOpenPanel(int answer) : answer_(answer) {}
  int runModalForTypes(const std::vector<std::string>& types) override {
    ++runs;
    typesRun = types;
    packagesBrowsableWhenRun = treatsFilePackagesAsDirectories();
    return answer_;
  }
  int runs = 0;
  std::vector<std::string> typesRun;
  bool packagesBrowsableWhenRun = false;

 private:
  int answer_;
};

class AppShellTest : public testing::GuiTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GuiTest::SetUp());
    DocumentController::releaseSharedDocumentController();  // launching makes it
    setResourceClasses(applicationClasses());
    ASSERT_NO_FATAL_FAILURE(loadApplication(kDefaultApplicationDescription));
  }

  // The document windows on screen.
  static std::vector<Window*> visibleWindows() {
    std::vector<Window*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = dynamic_cast<Window*>(widget); window && window->isVisible())
        windows.push_back(window);
    return windows;
  }
};

TEST_F(AppShellTest, TheMainMenuMakesAnAppControllerTheDelegate) {
  auto* delegate = dynamic_cast<AppController*>(application->delegate());
  ASSERT_NE(delegate, nullptr);
  EXPECT_FALSE(delegate->applicationShouldOpenUntitledFile(*application));
}

TEST_F(AppShellTest, TheResourcesNameOnlyTheApplicationsClasses) {
  const ResourceClasses classes = applicationClasses();
  ASSERT_TRUE(classes.documents.contains("VMXEditor"));
  EXPECT_NE(dynamic_cast<VMXEditor*>(classes.documents.at("VMXEditor")().get()), nullptr);

  // A resource that names a class the program lacks stops the start, saying which.
  setResourceClasses({.delegates = classes.delegates, .documents = {}});
  Application withoutDocumentClass;
  Error error;
  EXPECT_FALSE(withoutDocumentClass.loadDescription(kDefaultApplicationDescription, &error));
  EXPECT_EQ(error.description,
            "The application description :/resources/Application.json names the document "
            "class VMXEditor, which the application does not have.");
  setResourceClasses({.delegates = {}, .documents = classes.documents});
  Application withoutDelegateClass;
  EXPECT_FALSE(withoutDelegateClass.loadDescription(kDefaultApplicationDescription, &error));
  EXPECT_EQ(error.description,
            "The main menu :/resources/MainMenu.ui names the delegate class AppController, "
            "which the application does not have.");
}

TEST_F(AppShellTest, TheDescriptionDeclaresTheOneEditableVmxType) {
  const std::vector<DocumentType>& types = application->description().documentTypes;
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].className, "VMXEditor");
  EXPECT_EQ(types[0].role, "editor");
  EXPECT_EQ(types[0].extensions, std::vector<std::string>{"vmx"});
}

TEST_F(AppShellTest, LaunchingWithNoFileMakesNoDocumentAndCancellingTheOpenPanelEndsTheRun) {
  answerer.pressKey(Qt::Key_Escape);
  application->finishLaunching({});

  ASSERT_EQ(answerer.shown().size(), 1u) << "the open panel, and nothing else";
  EXPECT_EQ(answerer.shown()[0].className, "QFileDialog");
  EXPECT_NE(dynamic_cast<DocController*>(&controller()), nullptr);
  EXPECT_TRUE(controller().documents().empty());
  EXPECT_TRUE(visibleWindows().empty());
  EXPECT_TRUE(application->hasTerminated());
  // Whenever the platform asks again, the answer is still no.
  EXPECT_FALSE(application->delegate()->applicationShouldOpenUntitledFile(*application));
  EXPECT_TRUE(controller().documents().empty());
}

TEST_F(AppShellTest, TheControllerIsADocControllerAlsoWhenTheFirstDocumentOpensAtLaunch) {
  writeFile(path("machine.vmx"), kMachine);
  application->finishLaunching({path("machine.vmx")});

  EXPECT_NE(dynamic_cast<DocController*>(&controller()), nullptr);
  ASSERT_EQ(controller().documents().size(), 1u);
  Document* document = controller().documents()[0];
  EXPECT_EQ(document->fileName(), QDir(folder.path()).absoluteFilePath("machine.vmx").toStdString());
  EXPECT_FALSE(document->isDocumentEdited());
  ASSERT_EQ(visibleWindows().size(), 1u);
  EXPECT_EQ(visibleWindows()[0], document->windowController()->window());
  EXPECT_TRUE(answerer.shown().empty());
  EXPECT_FALSE(application->hasTerminated());
}

TEST_F(AppShellTest, EachFileNamedAtLaunchOpensInItsOwnWindowAndOneThatFailsToReadOpensNone) {
  writeFile(path("first.vmx"), kMachine);
  writeFile(path("broken.vmx"), "memsize = \"512\"\nnot a setting\n");
  writeFile(path("second.vmx"), kMachine);
  answerer.pressButton("Cancel");
  application->finishLaunching({path("first.vmx"), path("broken.vmx"), path("second.vmx")});

  ASSERT_EQ(answerer.shown().size(), 1u) << "the question, and no message of the platform's after it";
  EXPECT_EQ(answerer.shown()[0].text, "Unrecognized line");
  ASSERT_EQ(controller().documents().size(), 2u);
  EXPECT_EQ(controller().documents()[0]->displayName(), "first.vmx");
  EXPECT_EQ(controller().documents()[1]->displayName(), "second.vmx");
  EXPECT_EQ(visibleWindows().size(), 2u);
}

TEST_F(AppShellTest, TheOpenPanelBrowsesPackagesAndItsAnswerGoesBackUnchanged) {
  DocController docController;
  for (int answer : {NSOKButton, NSCancelButton, 7}) {
    RecordingOpenPanel panel(answer);
    EXPECT_EQ(docController.runModalOpenPanel(panel, {"vmx", "cfg"}), answer);
    EXPECT_EQ(panel.runs, 1);
    EXPECT_TRUE(panel.packagesBrowsableWhenRun);
    EXPECT_EQ(panel.typesRun, (std::vector<std::string>{"vmx", "cfg"}));
  }
}

TEST_F(AppShellTest, CancellingTheOpenCommandOpensNothingAndShowsNothing) {
  writeFile(path("machine.vmx"), kMachine);
  application->finishLaunching({path("machine.vmx")});
  QStringList filters;
  answerer.answerWith([&filters](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog) filters = dialog->nameFilters();
    modal->close();
  });
  EXPECT_TRUE(application->sendAction("openDocument:", nullptr));

  ASSERT_EQ(answerer.shown().size(), 1u) << "the open panel, and nothing after it";
  EXPECT_EQ(answerer.shown()[0].className, "QFileDialog");
  EXPECT_TRUE(filters.join(' ').contains("*.vmx")) << filters.join(' ').toStdString();
  EXPECT_EQ(controller().documents().size(), 1u);
  EXPECT_EQ(visibleWindows().size(), 1u);
}

TEST_F(AppShellTest, AFileInsideAPackageFolderCanBeChosenInTheOpenPanel) {
  writeFile(path("machine.vmx"), kMachine);
  application->finishLaunching({path("machine.vmx")});
  ASSERT_TRUE(QDir(folder.path()).mkdir("Build server.package"));
  std::string inside = path("Build server.package/inner.vmx");
  writeFile(inside, kMachine);
  answerer.chooseFile(QString::fromStdString(inside));
  EXPECT_TRUE(application->sendAction("openDocument:", nullptr));

  ASSERT_EQ(controller().documents().size(), 2u);
  EXPECT_EQ(controller().documents()[1]->fileName(), inside);
  EXPECT_EQ(visibleWindows().size(), 2u);
}

}  // namespace
}  // namespace trellwick
