// The document architecture: title marker, saving safely, the close question, files changed on
// disk, reading failures and the menu commands, on real windows with alerts answered as a user would.

#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QWindow>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/resource_classes.h"
#include "platform/appkit/save_panel.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "platform/foundation/file_path.h"
#include "tests/appkit/appkit_fixture.h"
#include "tests/foundation/faulty_file_system.h"
#include "tests/support/file_size_limit.h"

namespace trellwick {
namespace {

class DocumentTest : public AppkitTest {
 protected:
  Window* windowOf(Document* document) { return document->windowController()->window(); }
  // The names of the files in the test's folder, as bytes.
  std::set<std::string> namesInFolder() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString()))
      names.insert(entry.path().filename().string());
    return names;
  }
  void edit(TestDocument* document) {
    document->rows.emplace_back(u"edited", u"yes");
    document->updateChangeCount(NSChangeDone);
  }
};

TEST_F(DocumentTest, TitleShowsTheFileNameAndTheEditedMarkerFromTheChangeCount) {
  TestDocument* document = open("title.tdoc", "a=1\n");
  ASSERT_NE(document, nullptr);
  Window* window = windowOf(document);
  EXPECT_EQ(window->windowTitle(), "title.tdoc[*]");
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_FALSE(document->isDocumentEdited()) << "reading does not mark";
  document->updateChangeCount(NSChangeDone);
  document->updateChangeCount(NSChangeDone);
  EXPECT_TRUE(window->isWindowModified());
  document->updateChangeCount(NSChangeUndone);
  EXPECT_TRUE(window->isWindowModified());
  document->updateChangeCount(NSChangeUndone);
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_FALSE(document->isDocumentEdited());

  // A name that holds the marker's placeholder shows it as it is.
  TestDocument* marked = open("draft[*].tdoc", "a=1\n");
  ASSERT_NE(marked, nullptr);
  QWindow* shown = windowOf(marked)->windowHandle();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->title(), "draft[*].tdoc");
  marked->updateChangeCount(NSChangeDone);
  EXPECT_EQ(shown->title(), "draft[*].tdoc*");
}

// Undo and redo move the count back and forth across the saved state, where it is zero; a change
// made while the count is below zero (undone past the save) leaves the saved state out of reach, and
// the document edited until the count is cleared.
TEST_F(DocumentTest, TheChangeCountFollowsUndoAndRedoAcrossTheSavedState) {
  TestDocument* document = open("count.tdoc", "a=1\n");
  ASSERT_NE(document, nullptr);
  const struct {
    ChangeType change;
    int changes;
    bool edited;
  } steps[] = {
      {NSChangeDone, 2, true},    {NSChangeUndone, 2, false}, {NSChangeUndone, 1, true},
      {NSChangeRedone, 1, false}, {NSChangeUndone, 1, true},  {NSChangeDone, 1, true},
      {NSChangeUndone, 1, true},  {NSChangeRedone, 1, true},
  };
  int n = 0;
  for (const auto& step : steps) {
    document->updateChangeCount(step.change, step.changes);
    EXPECT_EQ(document->isDocumentEdited(), step.edited) << "step " << n;
    EXPECT_EQ(windowOf(document)->isWindowModified(), step.edited) << "step " << n++;
  }
  // A save clears it, the saved state in reach again.
  EXPECT_TRUE(document->saveDocument());
  EXPECT_FALSE(document->isDocumentEdited());
  document->updateChangeCount(NSChangeUndone);
  EXPECT_TRUE(document->isDocumentEdited());
  document->updateChangeCount(NSChangeRedone);
  EXPECT_FALSE(document->isDocumentEdited());
}

// A command is asked of the first responder of the chain that knows its action; one that no
// responder knows cannot act, and Revert to Saved only on an edited document.
TEST_F(DocumentTest, CommandsAreValidatedByTheResponderThatKnowsTheirAction) {
  TestDocument* document = open("commands.tdoc", "a=1\n");
  ASSERT_NE(document, nullptr);
  WindowController& controller = *document->windowController();
  const auto canAct = [&controller](const char* action) {
    UserInterfaceItem item(action, u"title");
    return controller.validateCommand(item);
  };
  EXPECT_TRUE(canAct("saveDocument:"));
  EXPECT_TRUE(canAct("performClose:"));
  EXPECT_TRUE(canAct("terminate:"));
  EXPECT_FALSE(canAct("noSuchCommand:"));
  EXPECT_FALSE(canAct("revertDocumentToSaved:"));
  edit(document);
  EXPECT_TRUE(canAct("revertDocumentToSaved:"));
  // With the keyboard in a text field, the editing commands are the field's.
  QLineEdit* field = windowOf(document)->findChild<QLineEdit*>("keyField");
  field->setFocus();
  EXPECT_EQ(controller.targetForAction("selectAll:"), controller.focusedTextField());
  EXPECT_FALSE(canAct("selectAll:")) << "an empty field";
  QTest::keyClicks(field, "text");
  EXPECT_TRUE(canAct("selectAll:"));
  EXPECT_TRUE(canAct("undo:"));
  EXPECT_FALSE(canAct("copy:")) << "nothing selected";
  EXPECT_TRUE(controller.sendAction("selectAll:", nullptr));
  EXPECT_TRUE(canAct("copy:"));
  EXPECT_EQ(controller.targetForAction("saveDocument:"), static_cast<Responder*>(document));
  document->tabView->tabWidget()->setFocus();
  EXPECT_EQ(controller.targetForAction("selectAll:"), nullptr);
}

TEST_F(DocumentTest, SaveWritesAlsoWhenUneditedAndClearsTheMarker) {
  TestDocument* document = open("save.tdoc", "a=1\n");
  ASSERT_NE(document, nullptr);
  document->rows = {{u"b", u"2"}};  // not marked: the save writes anyway
  EXPECT_TRUE(document->saveDocument());
  EXPECT_EQ(readFile(path("save.tdoc")), "b=2\n");

  edit(document);
  EXPECT_TRUE(document->saveDocument());
  EXPECT_EQ(readFile(path("save.tdoc")), "b=2\nedited=yes\n");
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_FALSE(windowOf(document)->isWindowModified());
  EXPECT_TRUE(answerer.shown().empty()) << "a save after the document's own save asks nothing";
}

TEST_F(DocumentTest, CloseWhileEditedAsksSaveDontSaveCancel) {
  struct Case {
    QString answer;
    bool closed;
    std::string fileAfter;
  };
  int n = 0;
  for (const Case& c : {Case{"Save", true, "a=1\nedited=yes\n"}, Case{"Don't Save", true, "a=1\n"},
                        Case{"Cancel", false, "a=1\n"}}) {
    QString name = QString("close%1.tdoc").arg(n++);
    TestDocument* document = open(name, "a=1\n");
    ASSERT_NE(document, nullptr);
    edit(document);
    answerer.pressButton(c.answer);
    windowOf(document)->close();  // the title bar's close
    EXPECT_EQ(controller().documentForFileName(path(name)) == nullptr, c.closed) << c.answer.toStdString();
    EXPECT_EQ(readFile(path(name)), c.fileAfter) << c.answer.toStdString();
    ASSERT_FALSE(answerer.shown().empty());
    EXPECT_EQ(answerer.shown().back().text,
              "Do you want to save the changes you made in the document \u201C" + name + "\u201D?");
    EXPECT_EQ(answerer.shown().back().buttons, (QStringList{"Save", "Cancel", "Don't Save"}));
  }
  // An unedited document closes without a question.
  TestDocument* clean = open("clean.tdoc", "a=1\n");
  windowOf(clean)->close();
  EXPECT_EQ(controller().documentForFileName(path("clean.tdoc")), nullptr);
  EXPECT_EQ(answerer.shown().size(), 3u);
}

TEST_F(DocumentTest, FailedWriteShowsTheSystemsReasonKeepsTheFileAndTheMarker) {
  TestDocument* document = open("full.tdoc", "a=1\n");
  ASSERT_NE(document, nullptr);
  edit(document);
  document->rows.assign(200, {u"key", u"a value long enough to pass the file size limit"});

  // A file size limit fails the write the way a full disk does, whoever the process runs as.
  answerer.pressButton("OK");
  bool saved = testing::underFileSizeLimit(64, [&] { return document->saveDocument(); });

  EXPECT_FALSE(saved);
  EXPECT_EQ(readFile(path("full.tdoc")), "a=1\n");
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_TRUE(windowOf(document)->isWindowModified());
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].text, "The document \u201Cfull.tdoc\u201D could not be saved.");
  EXPECT_EQ(answerer.shown()[0].informativeText, "File too large");
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"full.tdoc"}) << "no temporary file left";

  // A folder that cannot exist: its parent is a regular file.
  answerer.pressButton("OK");
  EXPECT_FALSE(document->saveToFile(path("full.tdoc") + "/inside.tdoc"));
  EXPECT_EQ(answerer.shown().back().informativeText, "Not a directory");
  EXPECT_EQ(document->fileName(), path("full.tdoc"));
}

// A file with two names is saved in place; a save that fails after it touched the file (reserved
// room, wrote part of the copy of its old bytes) puts everything back, and its own change of the
// file's status-change time is not taken for another program's at the next save.
TEST_F(DocumentTest, AFailedSaveInPlaceKeepsTheFileAndTheNextSaveAsksNothingAboutItsOwnChange) {
  const std::string old(200, 'x');
  writeFile(path("linked.tdoc"), "old=" + old + "\n");
  ASSERT_EQ(::link(path("linked.tdoc").c_str(), path("other-name.tdoc").c_str()), 0);
  auto* document =
      dynamic_cast<TestDocument*>(controller().openDocumentWithContentsOfFile(path("linked.tdoc")));
  ASSERT_NE(document, nullptr);
  document->rows.assign(1, {u"new", u"1"});
  edit(document);

  // Room for the new text, not for the copy of the old one.
  answerer.pressButton("OK");
  EXPECT_FALSE(testing::underFileSizeLimit(100, [&] { return document->saveDocument(); }));
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].informativeText, "File too large");
  EXPECT_EQ(readFile(path("linked.tdoc")), "old=" + old + "\n");
  EXPECT_EQ(namesInFolder(), (std::set<std::string>{"linked.tdoc", "other-name.tdoc"}));

  EXPECT_TRUE(document->saveDocument());
  EXPECT_EQ(answerer.shown().size(), 1u) << "the save asked about the failed save's own change";
  EXPECT_EQ(readFile(path("other-name.tdoc")), "new=1\nedited=yes\n");
}

TEST_F(DocumentTest, FileChangedOnDiskIsNotOverwrittenWithoutAsking) {
  TestDocument* document = open("changed.tdoc", "a=1\n");
  ASSERT_NE(document, nullptr);
  edit(document);
  writeFile(path("changed.tdoc"), "other=program\n");

  answerer.pressButton("Cancel");
  EXPECT_FALSE(document->saveDocument());
  EXPECT_EQ(readFile(path("changed.tdoc")), "other=program\n");
  EXPECT_TRUE(document->isDocumentEdited());
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].text,
            "The file \u201C"
            "changed.tdoc\u201D has been changed by another application since you opened or saved it.");

  answerer.pressKey(Qt::Key_Return);  // "Save Anyway" is the default
  EXPECT_TRUE(document->saveDocument());
  EXPECT_EQ(readFile(path("changed.tdoc")), "a=1\nedited=yes\n");

  // A file deleted meanwhile is simply written again.
  QFile::remove(QString::fromStdString(path("changed.tdoc")));
  EXPECT_TRUE(document->saveDocument());
  EXPECT_EQ(readFile(path("changed.tdoc")), "a=1\nedited=yes\n");
  EXPECT_EQ(answerer.shown().size(), 2u);
}

TEST_F(DocumentTest, SavingKeepsPermissionsAndWritesThroughASymbolicLink) {
  writeFile(path("target.tdoc"), "a=1\n");
  ASSERT_EQ(chmod(path("target.tdoc").c_str(), 0640), 0);
  ASSERT_TRUE(
      QFile::link(QString::fromStdString(path("target.tdoc")), QString::fromStdString(path("link.tdoc"))));
  auto* document =
      dynamic_cast<TestDocument*>(controller().openDocumentWithContentsOfFile(path("link.tdoc")));
  ASSERT_NE(document, nullptr);
  edit(document);
  EXPECT_TRUE(document->saveDocument());

  EXPECT_TRUE(QFileInfo(QString::fromStdString(path("link.tdoc"))).isSymLink());
  EXPECT_EQ(readFile(path("target.tdoc")), "a=1\nedited=yes\n");
  struct stat info {};
  ASSERT_EQ(stat(path("target.tdoc").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(DocumentTest, ReadFailuresShowAnAlertUnlessTheDocumentCancelled) {
  // The document told the user itself: nothing more.
  writeFile(path("cancelled.tdoc"), "x");
  ResourceClasses classes = resourceClasses();
  classes.documents["CancellingDocument"] = [] {
    auto document = std::make_unique<TestDocument>();
    document->failReadWithCancel = true;
    return document;
  };
  setResourceClasses(classes);
  std::vector<DocumentType> types = controller().documentTypes();
  controller().setDocumentTypes({DocumentType{"Test document", "CancellingDocument", {"tdoc"}, {}}});
  EXPECT_EQ(controller().openDocumentWithContentsOfFile(path("cancelled.tdoc")), nullptr);
  EXPECT_TRUE(answerer.shown().empty());
  controller().setDocumentTypes(types);

  answerer.pressButton("OK");
  EXPECT_EQ(open("bad.tdoc", "unreadable"), nullptr);
  answerer.pressButton("OK");
  EXPECT_EQ(controller().openDocumentWithContentsOfFile(path("missing.tdoc")), nullptr);
  ASSERT_EQ(answerer.shown().size(), 2u);
  EXPECT_EQ(answerer.shown()[0].text,
            "The document \u201C"
            "bad.tdoc\u201D could not be opened.");
  EXPECT_EQ(answerer.shown()[0].informativeText, "The test document is unreadable.");
  EXPECT_EQ(answerer.shown()[1].informativeText, "No such file or directory");
  EXPECT_TRUE(controller().documents().empty());
}

// Only a regular file is read: anything else is named in an alert that says what it is, without a
// byte of it read (a pipe without a writer would block the open, a device would never end), and a
// file too big to read is refused as such; one whose reading runs out of memory is not called too big
// but says that memory ran out. A regular file opened next still opens.
TEST_F(DocumentTest, OnlyRegularFilesOfAReadableSizeAreRead) {
  writeFile(path("normal.tdoc"), "a=1\n");
  ASSERT_EQ(::mkfifo(path("pipe.tdoc").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(path("folder.tdoc").c_str(), 0700), 0);
  ResourceClasses classes = resourceClasses();
  classes.documents["SmallDocument"] = [] {
    auto document = std::make_unique<TestDocument>();
    document->largestSize = 3;
    return document;
  };
  classes.documents["HungryDocument"] = [] {
    auto document = std::make_unique<TestDocument>();
    document->runOutOfMemory = true;
    return document;
  };
  setResourceClasses(classes);
  const std::vector<DocumentType> types = controller().documentTypes();
  struct Case {
    std::string path;
    const char* className;
    QString informativeText;
    QString text = "The document %1 could not be opened.";
  };
  const Case cases[] = {
      {path("pipe.tdoc"), "TestDocument", "It is not a regular file but a named pipe."},
      {"/dev/zero", "TestDocument", "It is not a regular file but a device."},
      {path("folder.tdoc"), "TestDocument", "It is not a regular file but a folder."},
      {path("normal.tdoc"), "SmallDocument", "The file is too big to be read."},
      {path("normal.tdoc"), "HungryDocument", "Close other documents or programs and try again.",
       "There is not enough memory to open %1."},
  };
  for (const Case& c : cases) {
    controller().setDocumentTypes({DocumentType{"Test document", c.className, {"tdoc"}, {}}});
    answerer.pressButton("OK");
    EXPECT_EQ(controller().openDocumentWithContentsOfFile(c.path), nullptr) << c.path;
  }
  controller().setDocumentTypes(types);
  ASSERT_EQ(answerer.shown().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const QString name = QFileInfo(QString::fromStdString(cases[i].path)).fileName();
    EXPECT_EQ(answerer.shown()[i].text, cases[i].text.arg("\u201C" + name + "\u201D"));
    EXPECT_EQ(answerer.shown()[i].informativeText, cases[i].informativeText) << cases[i].path;
  }
  EXPECT_TRUE(controller().documents().empty());
  TestDocument* document =
      dynamic_cast<TestDocument*>(controller().openDocumentWithContentsOfFile(path("normal.tdoc")));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->rows.size(), 1u);
}

// An open file is the one document of every path that leads to it: another spelling, a symbolic link to
// it or to its folder, and, for a file opened through a link, the path the link leads to. A document
// saved as another file is that file's from then on, and its old file opens in a document of its own.
TEST_F(DocumentTest, OpeningAnOpenFileBringsItsWindowForward) {
  TestDocument* document = open("twice.tdoc", "a=1\n");
  ASSERT_NE(document, nullptr);
  QString relative = QDir(QDir::currentPath()).relativeFilePath(QString::fromStdString(path("twice.tdoc")));
  EXPECT_EQ(controller().openDocumentWithContentsOfFile(relative.toStdString()), document);
  EXPECT_EQ(controller().documents().size(), 1u);
  EXPECT_TRUE(windowOf(document)->isVisible());

  ASSERT_TRUE(QDir(folder.path()).mkdir("inner"));
  std::filesystem::create_symlink(path("twice.tdoc"), path("link.tdoc"));
  std::filesystem::create_symlink(folder.path().toStdString(), path("inner/up"));
  for (const std::string& spelling :
       {path("inner/../twice.tdoc"), path("link.tdoc"), path("inner/up/twice.tdoc")})
    EXPECT_EQ(controller().openDocumentWithContentsOfFile(spelling), document) << spelling;

  writeFile(path("target.tdoc"), "b=2\n");
  std::filesystem::create_symlink(path("target.tdoc"), path("to-target.tdoc"));
  Document* linked = controller().openDocumentWithContentsOfFile(path("to-target.tdoc"));
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(controller().openDocumentWithContentsOfFile(path("target.tdoc")), linked);
  EXPECT_EQ(controller().documents().size(), 2u);

  ASSERT_TRUE(document->saveToFile(path("renamed.tdoc")));
  std::filesystem::create_symlink(path("renamed.tdoc"), path("to-renamed.tdoc"));
  EXPECT_EQ(controller().openDocumentWithContentsOfFile(path("to-renamed.tdoc")), document);
  Document* old = controller().openDocumentWithContentsOfFile(path("twice.tdoc"));
  EXPECT_NE(old, nullptr);
  EXPECT_NE(old, document);
  EXPECT_EQ(controller().documents().size(), 3u);
}

// An open resolves the path it is given once, whatever else is open, and before a byte is read looks
// at the file twice by that path (for the size that decides whether the read runs aside, then the
// read's own look) and once by the descriptor it reads, and once more when its window shows: the
// look for an interrupted save looks only where the hidden copy would be, and the memory check takes
// the file's size from the read.
TEST_F(DocumentTest, AnOpenResolvesThePathOnceAndLooksAtTheFileOnceBeforeReadingIt) {
  class SizingDocument : public TestDocument {
   public:
    bool canOpenWithMemory(std::uint64_t size, std::uint64_t, const std::string&, Error*) const override {
      sizesAsked.push_back(size);
      return true;
    }
    mutable std::vector<std::uint64_t> sizesAsked;
  };
  ResourceClasses classes = resourceClasses();
  classes.documents["TestDocument"] = [] { return std::make_unique<SizingDocument>(); };
  setResourceClasses(classes);
  testing::FaultyFileSystem fileSystem;
  controller().setFileSystem(fileSystem);
  for (const char* name : {"first.tdoc", "second.tdoc", "third.tdoc"})
    ASSERT_NE(open(name, "a=1\n"), nullptr);

  const std::string file = path("fourth.tdoc");
  writeFile(file, "b=22\n");
  const std::string resolved = canonicalPath(file);
  const std::size_t before = fileSystem.calls().size();
  auto* document = dynamic_cast<SizingDocument*>(controller().openDocumentWithContentsOfFile(file));
  ASSERT_NE(document, nullptr);
  std::vector<std::string> resolutions;
  std::vector<std::string> looks;
  for (std::size_t i = before; i < fileSystem.calls().size() && fileSystem.calls()[i].name != "read"; ++i) {
    const testing::FaultyFileSystem::Call& call = fileSystem.calls()[i];
    if (call.name == "realpath") resolutions.push_back(call.path);
    if (call.path == file || call.path == resolved) looks.push_back(call.name);
  }
  EXPECT_EQ(resolutions, std::vector<std::string>{file});
  EXPECT_EQ(looks, (std::vector<std::string>{"realpath", "stat", "stat", "open", "fstat"}));
  // After the read, the file is looked at once more, when its window has shown and its watch begun:
  // a change may have come in between. The read's own look stands for the look right after it.
  int looksAfterTheRead = 0;
  bool read = false;
  for (std::size_t i = before; i < fileSystem.calls().size(); ++i) {
    const testing::FaultyFileSystem::Call& call = fileSystem.calls()[i];
    read = read || call.name == "read";
    if (read && call.name == "stat" && (call.path == file || call.path == resolved)) ++looksAfterTheRead;
  }
  EXPECT_EQ(looksAfterTheRead, 1);
  EXPECT_EQ(document->sizesAsked, std::vector<std::uint64_t>{5});
  EXPECT_EQ(document->rows.size(), 1u);
  controller().closeAllDocuments();
}

TEST_F(DocumentTest, MenuCommandsCarryTheirActionsAndKeysAndReachTheDocument) {
  TestDocument* document = open("menu.tdoc", "a=1\n");
  ASSERT_NE(document, nullptr);
  QMenuBar* bar = windowOf(document)->menuBar();
  std::map<QString, QAction*> actions;
  for (QAction* action : bar->findChildren<QAction*>())
    if (action->property("action").isValid()) actions[action->property("action").toString()] = action;
  struct Case {
    const char* action;
    const char* keys;
  };
  for (Case c : {Case{"openDocument:", "Ctrl+O"}, Case{"saveDocument:", "Ctrl+S"},
                 Case{"saveDocumentAs:", "Ctrl+Shift+S"}, Case{"performClose:", "Ctrl+W"},
                 Case{"terminate:", "Ctrl+Q"}}) {
    ASSERT_TRUE(actions.count(c.action)) << c.action;
    EXPECT_TRUE(actions[c.action]->shortcuts().contains(QKeySequence(c.keys))) << c.action;
  }

  edit(document);
  actions["saveDocument:"]->trigger();
  EXPECT_EQ(readFile(path("menu.tdoc")), "a=1\nedited=yes\n");

  // Save As consults prepareSavePanel before the panel shows; the panel then writes the new file.
  answerer.chooseFile(QString::fromStdString(path("copy.tdoc")));
  actions["saveDocumentAs:"]->trigger();
  EXPECT_EQ(document->savePanelsPrepared, 1);
  EXPECT_EQ(document->fileName(), path("copy.tdoc"));
  EXPECT_EQ(windowOf(document)->windowTitle(), "copy.tdoc[*]");
  EXPECT_EQ(readFile(path("copy.tdoc")), "a=1\nedited=yes\n");

  edit(document);
  answerer.pressButton("Don't Save");
  actions["performClose:"]->trigger();
  EXPECT_TRUE(controller().documents().empty());
}

// A file's name is its bytes, whatever their encoding: a Latin-1 "caf\xE9.tdoc" opens, saves, is checked
// for changes on disk and saved as under those bytes, never under the UTF-8 of the U+FFFD that its
// title and alerts show for the byte that does not decode. "caf\xE8.tdoc" shows the same and is
// another file.
TEST_F(DocumentTest, AFileNameThatIsNotUTF8IsKeptAsItsBytesAndShownWithTheReplacementCharacter) {
  const std::string latin1 = pathOfBytes("caf\xE9.tdoc");
  const QString shown = QStringLiteral("caf\uFFFD.tdoc");
  writeFile(latin1, "a=1\n");
  writeFile(pathOfBytes("caf\xE8.tdoc"), "other=file\n");
  auto* document = dynamic_cast<TestDocument*>(controller().openDocumentWithContentsOfFile(latin1));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->fileName(), latin1);
  EXPECT_EQ(windowOf(document)->windowTitle(), shown + "[*]");
  EXPECT_EQ(controller().openDocumentWithContentsOfFile(latin1), document)
      << "the open file, brought forward";
  auto* other =
      dynamic_cast<TestDocument*>(controller().openDocumentWithContentsOfFile(pathOfBytes("caf\xE8.tdoc")));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, document);
  EXPECT_EQ(other->rows.size(), 1u);
  other->close();

  edit(document);
  EXPECT_TRUE(document->saveDocument());
  EXPECT_EQ(readFile(latin1), "a=1\nedited=yes\n");

  // Changed on disk: the question names the file as the title does.
  writeFile(latin1, "other=program\n");
  edit(document);
  answerer.pressButton("Cancel");
  EXPECT_FALSE(document->saveDocument());
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].title, shown);
  EXPECT_EQ(answerer.shown()[0].text,
            "The file \u201C" + shown +
                "\u201D has been changed by another application since you opened or "
                "saved it.");
  answerer.pressButton("Save Anyway");
  EXPECT_TRUE(document->saveDocument());
  EXPECT_EQ(readFile(latin1), "a=1\nedited=yes\nedited=yes\n");

  // Save As through the panel, taking the name it proposes as it shows it, writes the same file.
  answerer.answerWith([](QWidget* modal) { QMetaObject::invokeMethod(modal, "accept"); });
  edit(document);
  EXPECT_TRUE(document->saveDocumentAs());
  EXPECT_EQ(document->fileName(), latin1);
  EXPECT_EQ(readFile(latin1), "a=1\nedited=yes\nedited=yes\nedited=yes\n");

  // Save As to another name that is not UTF-8.
  const std::string copy = pathOfBytes("copie \xE0 part.tdoc");
  EXPECT_TRUE(document->saveToFile(copy));
  EXPECT_EQ(document->fileName(), copy);
  EXPECT_EQ(windowOf(document)->windowTitle(), "copie \uFFFD part.tdoc[*]");
  EXPECT_EQ(readFile(copy), readFile(latin1));
  EXPECT_EQ(namesInFolder(), (std::set<std::string>{"caf\xE8.tdoc", "caf\xE9.tdoc", "copie \xE0 part.tdoc"}))
      << "no file named with the UTF-8 of U+FFFD";

  // Reopened, it reads what was saved.
  document->close();
  document = dynamic_cast<TestDocument*>(controller().openDocumentWithContentsOfFile(copy));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->rows.size(), 4u);

  // A failure names the file the same way; it is found by its bytes (a folder, not a missing file).
  ASSERT_EQ(::mkdir(pathOfBytes("dossier\xE9.tdoc").c_str(), 0700), 0);
  answerer.pressButton("OK");
  EXPECT_EQ(controller().openDocumentWithContentsOfFile(pathOfBytes("dossier\xE9.tdoc")), nullptr);
  EXPECT_EQ(answerer.shown().back().title, "dossier\uFFFD.tdoc");
  EXPECT_EQ(answerer.shown().back().text, "The document \u201Cdossier\uFFFD.tdoc\u201D could not be opened.");
  EXPECT_EQ(answerer.shown().back().informativeText, "It is not a regular file but a folder.");
}

// Each alert is modal to the window of the document it is about, or to the whole application when
// that document has no window (yet), and is titled with the name of the file it concerns.
TEST_F(DocumentTest, AlertsAreModalToTheirDocumentsWindowAndTitledWithTheFile) {
  TestDocument* document = open("build-server.tdoc", "a=1\n");
  ASSERT_NE(document, nullptr);
  edit(document);
  answerer.pressButton("Cancel");
  windowOf(document)->close();  // the save question
  writeFile(path("build-server.tdoc"), "other=program\n");
  answerer.pressButton("Cancel");
  document->saveDocument();  // the changed-on-disk question
  answerer.pressButton("OK");
  open("unreadable.tdoc", "unreadable");  // no document window to be modal to

  ASSERT_EQ(answerer.shown().size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(answerer.shown()[i].title, "build-server.tdoc") << i;
    EXPECT_EQ(answerer.shown()[i].modality, Qt::WindowModal) << i;
    EXPECT_EQ(answerer.shown()[i].parentWindow, windowOf(document)) << i;
  }
  EXPECT_EQ(answerer.shown()[2].title, "unreadable.tdoc");
  EXPECT_EQ(answerer.shown()[2].modality, Qt::ApplicationModal);
}

// A question is modal to its document's window alone, so the other windows stay usable while it
// waits: Quit again from one of them asks nothing and closes nothing, and a document changed meanwhile
// is asked about although it had been found unedited before.
TEST_F(DocumentTest, QuitLooksAgainAfterEachAnswerAndIsNotStartedTwice) {
  TestDocument* first = open("first.tdoc", "a=1\n");  // unedited when Quit looks at it
  TestDocument* second = open("second.tdoc", "b=2\n");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  edit(second);
  bool quitAgain = true;
  answerer.pressButton("Don't Save", [&] {  // the question about second.tdoc
    quitAgain = controller().closeAllDocuments();
    edit(first);  // in first.tdoc's window, which the question does not block
  });
  answerer.pressButton("Cancel");  // the question about first.tdoc, now edited
  EXPECT_FALSE(controller().closeAllDocuments());

  EXPECT_FALSE(quitAgain);
  ASSERT_EQ(answerer.shown().size(), 2u) << "Quit again asked nothing";
  EXPECT_EQ(answerer.shown()[0].title, "second.tdoc");
  EXPECT_EQ(answerer.shown()[1].title, "first.tdoc");
  EXPECT_EQ(controller().documents().size(), 2u) << "Cancel closes nothing";
  EXPECT_TRUE(first->isDocumentEdited());

  answerer.pressButton("Don't Save");
  answerer.pressButton("Don't Save");
  EXPECT_TRUE(controller().closeAllDocuments());
  EXPECT_TRUE(controller().documents().empty());
}

}  // namespace
}  // namespace trellwick
