// The application shell on the real resources (the main menu, the application description and the
// document window): what launching opens, which document controller the run gets, and the open panel.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_controller.h"
#include "app/application_classes.h"
#include "app/doc_controller.h"
#include "app/product.h"
#include "document/vmx_editor.h"
#include "model/key_value_store.h"
#include "model/vmx_format.h"
#include "platform/appkit/application.h"
#include "platform/appkit/document.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/open_panel.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "resources/compiled_nibs.h"
#include "tests/support/gui_test.h"

namespace trellwick {
namespace {

// Two well-formed settings that open without a question, so a dialog recorded by a test comes from
// the step being tested.
constexpr char kMachine[] = "displayName = \"Test machine\"\nmemsize = \"2048\"\n";

// An open panel that records how it was run and answers `answer` without showing anything, to see
// what runModalOpenPanel hands to the panel and back.
class RecordingOpenPanel : public OpenPanel {
 public:
  explicit RecordingOpenPanel(int answer) : answer_(answer) {}
  int runModalForTypes(const std::vector<std::string>& types) override {
    ++runs;
    typesRun = types;
    // The setting is sampled during the run, because a caller that switched it on only afterwards
    // would not have affected the panel.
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
    setCompiledNibs(compiledNibs());
    ASSERT_NO_FATAL_FAILURE(loadApplication(kDefaultApplicationDescription));
  }

  // The document windows on screen.
  static std::vector<Window*> visibleWindows() {
    // Dialogs are top-level widgets too; the cast leaves them out, and the visibility check leaves
    // out windows that exist but are closed or hidden. Qt promises no order for this list, so
    // tests take an element from it only when there is a single window.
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
  // The factory is called as well as looked up, so an entry under the right name that makes
  // another class fails here.
  EXPECT_NE(dynamic_cast<VMXEditor*>(classes.documents.at("VMXEditor")().get()), nullptr);

  // A resource that names a class the program lacks stops the start, saying which.
  setResourceClasses({.delegates = classes.delegates, .documents = {}});
  // Each half of this test empties one of the two maps and keeps the other whole, so the failure
  // can come only from the emptied one. A new Application is used each time because the fixture's
  // has already been loaded.
  Application withoutDocumentClass;
  Error error;
  EXPECT_FALSE(withoutDocumentClass.loadDescription(kDefaultApplicationDescription, &error));
  EXPECT_EQ(error.description,
            "The application description :/resources/Application.json names the document "
            "class VMXEditor, which the application does not have.");
  setResourceClasses({.delegates = {}, .documents = classes.documents});
  Application withoutDelegateClass;
  EXPECT_FALSE(withoutDelegateClass.loadDescription(kDefaultApplicationDescription, &error));
  // The same Error object serves both loads; this text shows that the second failure replaced the
  // first description.
  EXPECT_EQ(error.description,
            "The main menu :/resources/MainMenu.ui names the delegate class AppController, "
            "which the application does not have.");
}

TEST_F(AppShellTest, TheDescriptionDeclaresTheOneEditableVmxType) {
  const std::vector<DocumentType>& types = application->description().documentTypes;
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].className, "VMXEditor");
  EXPECT_EQ(types[0].extensions, std::vector<std::string>{"vmx"});
}

TEST_F(AppShellTest, LaunchingWithNoFileMakesNoDocumentAndCancellingTheOpenPanelEndsTheRun) {
  // Answers are set up before the action that needs them. The panel is modal, so finishLaunching
  // does not return until something has closed it.
  answerer.pressKey(Qt::Key_Escape);
  application->finishLaunching({});

  ASSERT_EQ(answerer.shown().size(), 1u) << "the open panel, and nothing else";
  EXPECT_EQ(answerer.shown()[0].className, "QFileDialog");
  EXPECT_NE(dynamic_cast<DocController*>(&controller()), nullptr);
  EXPECT_TRUE(controller().documents().empty());
  EXPECT_TRUE(visibleWindows().empty());
  // With no document and no window left after the cancel, the run has nothing to stay open for.
  EXPECT_TRUE(runHasEnded());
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
  // The document holds the absolute path of the file, whatever form the launch argument had.
  EXPECT_EQ(document->fileName(), QDir(folder.path()).absoluteFilePath("machine.vmx").toStdString());
  EXPECT_FALSE(document->isDocumentEdited());
  ASSERT_EQ(visibleWindows().size(), 1u);
  // Comparing the pointers shows that the one visible window is the document's own, not merely
  // that some window appeared.
  EXPECT_EQ(visibleWindows()[0], document->windowController()->window());
  EXPECT_TRUE(answerer.shown().empty());
  EXPECT_FALSE(runHasEnded());
}

TEST_F(AppShellTest, EachFileNamedAtLaunchOpensInItsOwnWindowAndOneThatFailsToReadOpensNone) {
  writeFile(path("first.vmx"), kMachine);
  // The second line has no equals sign, so reading stops to ask about it. The Cancel set up below
  // makes this file fail while the files on either side of it are still opened.
  writeFile(path("broken.vmx"), "memsize = \"512\"\nnot a setting\n");
  writeFile(path("second.vmx"), kMachine);
  answerer.pressButton("Cancel");
  application->finishLaunching({path("first.vmx"), path("broken.vmx"), path("second.vmx")});

  ASSERT_EQ(answerer.shown().size(), 1u) << "the question, and no message of the platform's after it";
  EXPECT_EQ(answerer.shown()[0].text, "Unrecognized line");
  ASSERT_EQ(controller().documents().size(), 2u);
  EXPECT_EQ(controller().documents()[0]->displayName(), "first.vmx");
  // The failed file leaves no gap: second.vmx was the third argument and is the document at index
  // 1.
  EXPECT_EQ(controller().documents()[1]->displayName(), "second.vmx");
  EXPECT_EQ(visibleWindows().size(), 2u);
}

TEST_F(AppShellTest, TheOpenPanelBrowsesPackagesAndItsAnswerGoesBackUnchanged) {
  DocController docController;
  // The value 7 is neither button's answer, so code that reduced the result to OK or cancel would
  // fail on the third round. A new panel in each round starts its run count at 0.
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
  // Opening a file at launch keeps the launch itself from showing an open panel, so the one dialog
  // counted below belongs to the command.
  application->finishLaunching({path("machine.vmx")});
  QStringList filters;
  // The filters are copied while the dialog is up, as it may be gone once the command returns. A
  // modal of another kind leaves the list empty, which fails the check on *.vmx, and is closed all
  // the same so that the test does not hang.
  answerer.answerWith([&filters](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog) filters = dialog->nameFilters();
    modal->close();
  });
  EXPECT_TRUE(application->sendAction("openDocument:", nullptr));

  ASSERT_EQ(answerer.shown().size(), 1u) << "the open panel, and nothing after it";
  EXPECT_EQ(answerer.shown()[0].className, "QFileDialog");
  EXPECT_TRUE(filters.join(' ').contains("*.vmx")) << filters.join(' ').toStdString();
  // Still the document from launch: cancelling neither added one nor closed it.
  EXPECT_EQ(controller().documents().size(), 1u);
  EXPECT_EQ(visibleWindows().size(), 1u);
}

TEST_F(AppShellTest, AFileInsideAPackageFolderCanBeChosenInTheOpenPanel) {
  writeFile(path("machine.vmx"), kMachine);
  application->finishLaunching({path("machine.vmx")});
  // The folder's name ends in .package, and the file chosen lies inside it. The panel has to let
  // the user step into such a folder rather than take it as one item.
  ASSERT_TRUE(QDir(folder.path()).mkdir("Build server.package"));
  std::string inside = path("Build server.package/inner.vmx");
  writeFile(inside, kMachine);
  answerer.chooseFile(QString::fromStdString(inside));
  EXPECT_TRUE(application->sendAction("openDocument:", nullptr));

  ASSERT_EQ(controller().documents().size(), 2u);
  // The path still runs through the package folder, so the inner file was opened and not the
  // package.
  EXPECT_EQ(controller().documents()[1]->fileName(), inside);
  EXPECT_EQ(visibleWindows().size(), 2u);
}

// What a file dialog offered, recorded as it showed.
struct ShownPanel {
  QStringList nameFilters;
  QStringList mimeTypeFilters;
  // Starts as true, the value the test rejects, so a panel that was never shown cannot pass as one
  // that left the desktop's dialog allowed.
  bool qtsOwnForced = true;
};

// Answers the next file dialog by recording it and cancelling.
void recordAndCancelPanel(testing::ModalAnswerer& answerer, ShownPanel& shown) {
  // The handler keeps a reference to `shown` and runs later, when a dialog appears, so the record
  // must outlive that dialog.
  answerer.answerWith([&shown](QWidget* modal) {
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      shown.nameFilters = dialog->nameFilters();
      shown.mimeTypeFilters = dialog->mimeTypeFilters();
      shown.qtsOwnForced = dialog->testOption(QFileDialog::DontUseNativeDialog);
    }
    // Whatever modal appeared is closed, a file dialog or not; otherwise the call that opened it
    // would never return.
    modal->close();
  });
}

// The panels as the MIME database shows them, whatever this machine has installed: the test gives the
// process data folders of its own, whose MIME packages are the system's shared database (that of
// shared-mime-info, which Qt's own library depends on) and nothing else, so that neither this
// program's installed package nor a user's own types are seen. The MIME database is read at its first
// use in the process, from the folders that the environment names then; each test runs in a process
// of its own under CTest.
class PanelTest : public AppShellTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(useOwnDataFolders());
    ASSERT_NO_FATAL_FAILURE(AppShellTest::SetUp());
    writeFile(path("machine.vmx"), kMachine);
  }
  void TearDown() override {
    AppShellTest::TearDown();
    for (const auto& [name, value] : environmentBefore)
      value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }

  // Installs the MIME package as `cmake --install` does, in the test's own data home.
  void installMimePackage() {
    ASSERT_TRUE(QDir(dataHome.path()).mkpath("mime/packages"));
    ASSERT_TRUE(QFile::copy(TRELLWICK_SOURCE_DIR "/resources/trellwick-vmx.xml",
                            dataHome.filePath("mime/packages/trellwick-vmx.xml")));
  }
  static bool mimeTypeKnown() { return QMimeDatabase().mimeTypeForName("text/x-vmx").isValid(); }

  // Opens machine.vmx at launch, then shows the open panel and the save panel in turn, recording
  // each and cancelling it.
  void showBothPanels(ShownPanel& open, ShownPanel& save) {
    // The launch supplies the document whose save panel is shown later. Each recorder is set up
    // directly before its own panel, and the open panel has closed by the time the second one is
    // set up, so the two records cannot be swapped.
    application->finishLaunching({path("machine.vmx")});
    recordAndCancelPanel(answerer, open);
    application->sendAction("openDocument:", nullptr);
    recordAndCancelPanel(answerer, save);
    controller().documents()[0]->saveDocumentAs();
  }

  QTemporaryDir dataHome;

 private:
  // Names the empty data home and, as the only shared data folder, one that links the system's shared
  // MIME database.
  void useOwnDataFolders() {
    ASSERT_TRUE(dataHome.isValid());
    ASSERT_TRUE(dataDirs.isValid());
    const QString shared =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime/packages/freedesktop.org.xml");
    ASSERT_FALSE(shared.isEmpty()) << "this machine has no shared MIME database";
    ASSERT_TRUE(QDir(dataDirs.path()).mkpath("mime/packages"));
    ASSERT_TRUE(QFile::link(shared, dataDirs.filePath("mime/packages/freedesktop.org.xml")));
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
      const char* value = std::getenv(name);
      environmentBefore.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_DIRS", dataDirs.path().toLocal8Bit().constData(), 1);
  }

  QTemporaryDir dataDirs;
  std::vector<std::pair<const char*, std::optional<std::string>>> environmentBefore;
};

TEST_F(PanelTest, WhereTheMimeTypeIsInstalledThePanelsOfferItByTheNameItsPackageGives) {
  installMimePackage();
  if (!mimeTypeKnown())
    GTEST_SKIP() << "this process read the MIME database before the test gave it folders of its own";
  ShownPanel open, save;
  showBothPanels(open, save);

  for (const ShownPanel* panel : {&open, &save}) {
    EXPECT_EQ(panel->mimeTypeFilters, (QStringList{"text/x-vmx", "application/octet-stream"}));
    EXPECT_EQ(panel->nameFilters, (QStringList{"Virtual machine configuration (*.vmx)", "All files (*)"}));
    EXPECT_FALSE(panel->qtsOwnForced) << "the desktop's dialog, where the desktop has one";
  }
}

TEST_F(PanelTest, WithoutTheMimeTypeThePanelsOfferTheSameNameByItsGlob) {
  if (mimeTypeKnown())
    GTEST_SKIP() << "this process read the MIME database before the test gave it folders of its own";
  ShownPanel open, save;
  showBothPanels(open, save);

  for (const ShownPanel* panel : {&open, &save}) {
    EXPECT_TRUE(panel->mimeTypeFilters.isEmpty());
    EXPECT_EQ(panel->nameFilters, (QStringList{"Virtual machine configuration (*.vmx)", "All files (*)"}));
  }
}

// Qt's own dialog shows every column of its list whole, titles and contents, and the longest name
// without cutting it, with no need to scroll sideways. The list is the one tree view that the dialog
// shows in its detail mode.
TEST_F(PanelTest, QtsOwnDialogShowsItsColumnsWhole) {
  if (mimeTypeKnown())
    GTEST_SKIP() << "this process read the MIME database before the test gave it folders of its own";
  const QString longName = "a-rather-long-name-for-the-build-server-machine.vmx";
  writeFile(path(longName), kMachine);
  application->finishLaunching({path("machine.vmx")});
  std::vector<std::string> problems;
  answerer.answerWith([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    std::vector<QTreeView*> shown;
    if (dialog) {
      dialog->setViewMode(QFileDialog::Detail);
      for (QTreeView* view : dialog->findChildren<QTreeView*>())
        if (view->isVisibleTo(dialog)) shown.push_back(view);
    }
    if (shown.size() != 1) {
      problems.push_back("the dialog shows " + std::to_string(shown.size()) + " detail views");
      modal->close();
      return;
    }
    QTreeView* details = shown[0];
    auto wholeOrWhy = [&]() -> std::vector<std::string> {
      std::vector<std::string> found;
      if (details->model()->rowCount(details->rootIndex()) < 2) return {"the folder's files did not show"};
      QHeaderView* header = details->header();
      const QFontMetrics metrics(header->font());
      int total = 0;
      for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        total += header->sectionSize(column);
        const QString title = details->model()->headerData(column, Qt::Horizontal).toString();
        if (header->sectionSize(column) < metrics.horizontalAdvance(title))
          found.push_back("the column title " + title.toStdString() + " is cut off");
      }
      if (total > details->viewport()->width()) found.push_back("the columns are wider than the list");
      if (header->sectionSize(0) < details->fontMetrics().horizontalAdvance(longName))
        found.push_back("the long name is cut off");
      return found;
    };
    // The folder is read in the background, and the dialog fits its columns once it has been.
    (void)QTest::qWaitFor([&] { return wholeOrWhy().empty(); });
    problems = wholeOrWhy();
    modal->close();
  });
  controller().documents()[0]->saveDocumentAs();  // the save panel starts in the document's folder
  std::string all;
  for (const std::string& problem : problems) all += problem + "; ";
  EXPECT_TRUE(problems.empty()) << all;
}

TEST_F(AppShellTest, TheHelpMenuShowsAboutTrellwickAndAboutQt) {
  writeFile(path("machine.vmx"), kMachine);
  application->finishLaunching({path("machine.vmx")});
  QMenuBar* bar = controller().documents()[0]->windowController()->window()->menuBar();
  std::map<QString, QAction*> actions;
  // The key is the text without its mnemonic mark, so a change of shortcut letter does not break
  // the lookup. Actions without an "action" property are left out.
  for (QAction* action : bar->findChildren<QAction*>())
    if (action->property("action").isValid()) actions[testing::withoutMnemonic(action->text())] = action;
  // These must be fatal: operator[] below would insert a null pointer for an absent title, and
  // trigger would then be called through it.
  ASSERT_TRUE(actions.count("About Trellwick"));
  ASSERT_TRUE(actions.count("About Qt"));

  bool iconShown = false;
  answerer.answerWith([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    // The icon is read while the box is open, unlike the texts, which the answerer records.
    iconShown = box && !box->iconPixmap().isNull();
    modal->close();
  });
  actions["About Trellwick"]->trigger();
  // The first box has closed by now, so this answer can only go to the one about Qt.
  answerer.pressButton("OK");
  actions["About Qt"]->trigger();

  ASSERT_EQ(answerer.shown().size(), 2u);
  const testing::ShownDialog& about = answerer.shown()[0];
  EXPECT_EQ(about.title, "About Trellwick");
  EXPECT_EQ(about.text, QString("Trellwick ") + kTrellwickVersion);
  EXPECT_EQ(about.informativeText,
            "An editor for the settings of virtual machine configuration (.vmx) files.\n\n"
            "Copyright \u00A9 The Trellwick developers\nReleased under the MIT License.");
  EXPECT_EQ(about.buttons, QStringList{"OK"});
  EXPECT_TRUE(iconShown);
  // Only the title is compared, as the rest of that box is Qt's own text.
  EXPECT_EQ(answerer.shown()[1].title, "About Qt");
}

TEST_F(AppShellTest, TheVersionShownIsTheOneSavedFilesName) {
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // data begins with this line. The line break pins the end of the version: if it were 1.2, a
  // header naming 1.25 would not match. An empty store is enough, since the header does not depend
  // on settings.
  EXPECT_EQ(
      vmxData(KeyValueStore()).rfind(std::string("# Edited with Trellwick ") + kTrellwickVersion + "\n", 0),
      0u);
}

// Files dropped on a window open each in a window of its own, as on the command line; a drag of
// anything but local files is refused.
TEST_F(AppShellTest, FilesDroppedOnAWindowOpenEachInItsOwnWindow) {
  writeFile(path("machine.vmx"), kMachine);
  writeFile(path("first.vmx"), kMachine);
  writeFile(path("second.vmx"), kMachine);
  application->finishLaunching({path("machine.vmx")});
  // The launch opened one window, so index 0 is certain to be the drop target; at() throws if
  // there is none.
  Window* window = visibleWindows().at(0);

  struct Case {
    QList<QUrl> urls;
    bool accepted;
  };
  // The three drags are a web address alone, no address at all, and one local file; only the last
  // may be accepted.
  for (const Case& c : {Case{{QUrl("https://example.invalid/a.vmx")}, false}, Case{{}, false},
                        Case{{QUrl::fromLocalFile(QString::fromStdString(path("first.vmx")))}, true}}) {
    QMimeData data;
    data.setUrls(c.urls);
    // The event only points to the data and does not own it. sendEvent delivers before it returns,
    // so data on the stack lives long enough.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted) << c.urls.size();
  }

  QMimeData data;
  // A mixed drop: the web address between the two files is passed over and does not spoil the
  // rest.
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path("first.vmx"))),
                QUrl("https://example.invalid/b.vmx"),
                QUrl::fromLocalFile(QString::fromStdString(path("second.vmx")))});
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The documents may open after the drop event has returned, so the test waits for the count: the
  // one from launch plus two local files makes 3.
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller().documents().size() == 3; }));
  EXPECT_EQ(controller().documents()[1]->displayName(), "first.vmx");
  EXPECT_EQ(controller().documents()[2]->displayName(), "second.vmx");
  EXPECT_EQ(visibleWindows().size(), 3u);
  // The web address was skipped silently, without an alert.
  EXPECT_TRUE(answerer.shown().empty());
}

// A drop names its files by URL, and a file whose name is not UTF-8 by the bytes of its percent-encoding
// (caf%E9.vmx, as the desktop's file manager sends it): the file of those bytes opens, not one named with
// the U+FFFD that QUrl::toLocalFile would put in their place.
TEST_F(AppShellTest, AFileDroppedByTheBytesOfItsNameOpensUnderThem) {
  writeFile(path("machine.vmx"), kMachine);
  // A lone byte E9 or EF is not valid UTF-8, so these paths are built from bytes instead of going
  // through QString. In the literals the hexadecimal escape ends at the next character that is not
  // a hex digit, here the dot and the letter v; a letter from a to f would be taken into it.
  writeFile(pathOfBytes("caf\xE9.vmx"), kMachine);
  writeFile(pathOfBytes("na\xEFve space.vmx"), kMachine);
  application->finishLaunching({path("machine.vmx")});
  Window* window = visibleWindows().at(0);

  const QByteArray folderURL = QUrl::fromLocalFile(folder.path()).toEncoded();
  QMimeData data;
  // The list is written as raw text/uri-list data, one address per line ended by CR LF, because
  // setUrls would take QUrl objects and leave the encoding to Qt. The second name mixes %EF with
  // %20, so the ordinary escape for a space has to be decoded along with the odd byte.
  data.setData("text/uri-list", folderURL + "/caf%E9.vmx\r\n" + folderURL + "/na%EFve%20space.vmx\r\n");
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller().documents().size() == 3; }));
  // The document keeps the exact bytes, which a later save needs to reach the same file.
  EXPECT_EQ(controller().documents()[1]->fileName(), pathOfBytes("caf\xE9.vmx"));
  EXPECT_EQ(controller().documents()[2]->fileName(), pathOfBytes("na\xEFve space.vmx"));
  // A title is a QString and cannot hold the stray byte, so the replacement character appears in
  // the display only. The [*] is Qt's placeholder for the mark of unsaved changes.
  EXPECT_EQ(controller().documents()[1]->windowController()->window()->windowTitle(), "caf\uFFFD.vmx[*]");
  EXPECT_TRUE(answerer.shown().empty()) << "no alert: both files were found";
}

// The run's windows carry the application's icon, drawn for each size of resources/icons/ (the small
// ones are their own drawings, not the large one scaled down), and name the desktop entry they belong to.
TEST_F(AppShellTest, TheRunHasTheIconDrawnForEachSizeAndTheDesktopEntry) {
  application.reset();  // ApplicationMain makes its own
  writeFile(path("machine.vmx"), kMachine);
  QIcon icon;
  QString desktopEntry;
  // The icon follows the window's map, on the event loop's first turn: it is read on the next.
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] {
      icon = QApplication::windowIcon();
      desktopEntry = QGuiApplication::desktopFileName();
      for (Document* document : DocumentController::sharedDocumentController().documents())
        document->windowController()->window()->close();
    });
  });
  EXPECT_EQ(ApplicationMain("trellwick", {path("machine.vmx")}), 0);
  EXPECT_EQ(desktopEntry, "org.trellwick.Trellwick");  // the application id, the bus name too
  ASSERT_FALSE(icon.isNull());
  const QStringList sizes = QDir(":/resources/icons").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_FALSE(sizes.isEmpty()) << "no icon is compiled in";
  EXPECT_EQ(icon.availableSizes().size(), sizes.size());
  for (const QString& name : sizes) {  // NxN
    const QImage drawn = QImage(":/resources/icons/" + name + "/trellwick.png")
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize size = drawn.size();
    ASSERT_EQ(name, QString("%1x%2").arg(size.width()).arg(size.height()));
    EXPECT_EQ(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), drawn)
        << name.toStdString();
  }
}

}  // namespace
}  // namespace trellwick
