// The document's files as the desktop shares them: File > Open Recent from the desktop's list of
// recently used files, a file the user may not write, and a file whose folder went away.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/foundation/bookmark_file.h"
#include "tests/document/vmx_editor_fixture.h"
#include "tests/model/saved_header.h"

namespace trellwick {
namespace {

const std::string kFile = "memsize = \"1024\"\n";

class DesktopFilesTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VMXEditorTest::SetUp());
    const char* before = std::getenv("XDG_DATA_HOME");
    dataHomeBefore = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("XDG_DATA_HOME", path("data").c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(loadMainMenu());
    controller().setDocumentTypes(application->description().documentTypes);
  }
  void TearDown() override {
    VMXEditorTest::TearDown();
    if (dataHomeBefore)
      setenv("XDG_DATA_HOME", dataHomeBefore->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

  std::string list() const { return path("data/recently-used.xbel"); }
  void writeList(const std::string& bytes) {
    ASSERT_TRUE(QDir(folder.path()).mkpath("data"));
    writeFile(list(), bytes);
  }

  // What File > Open Recent shows, once opened: each item's title without the '&' of its mnemonic,
  // "(disabled)" after one that cannot be chosen, "---" for a separator.
  QStringList recentMenu() const {
    auto* menu = window->menuBar()->findChild<QMenu*>("recentMenu");
    if (!menu) return {"(no menu)"};
    menu->popup(window->mapToGlobal(QPoint(0, 0)));
    QApplication::processEvents();
    QStringList shown;
    for (QAction* item : menu->actions())
      shown << (item->isSeparator()
                    ? "---"
                    : QString(item->text()).remove('&') + (item->isEnabled() ? "" : " (disabled)"));
    menu->hide();
    QApplication::processEvents();
    return shown;
  }
  QAction* recentItem(int index) const {
    auto* menu = window->menuBar()->findChild<QMenu*>("recentMenu");
    menu->popup(window->mapToGlobal(QPoint(0, 0)));
    QApplication::processEvents();
    QAction* item = menu->actions().value(index);
    menu->hide();
    QApplication::processEvents();
    return item;
  }

  QString statusLine() const {
    auto* status = window->findChild<QLabel*>("statusText");
    return status ? status->text() : "(none)";
  }

  std::optional<std::string> dataHomeBefore;
};

// Another program's entries: a text file and a configuration file it opened long ago.
std::string othersList(const std::string& notes, const std::string& older) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href=")" +
         fileURIOfPath(notes) +
         R"(" added="2026-01-02T10:00:00Z" modified="2026-01-02T10:00:00Z" visited="2026-01-02T10:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="Text Editor" exec="&apos;text-editor %u&apos;" modified="2026-01-02T10:00:00Z" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
  <bookmark href=")" +
         fileURIOfPath(older) +
         R"(" added="2020-05-01T08:00:00Z" modified="2020-05-01T08:00:00Z" visited="2020-05-01T08:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/x-vmx"/>
        <bookmark:applications>
          <bookmark:application name="Text Editor" exec="&apos;text-editor %u&apos;" modified="2020-05-01T08:00:00Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";
}

TEST_F(DesktopFilesTest, OpeningAndSavingAddToTheDesktopsListWhichOpenRecentShowsNewestFirst) {
  writeFile(path("notes.txt"), "notes\n");
  writeFile(path("older.vmx"), kFile);
  const std::string others = othersList(path("notes.txt"), path("older.vmx"));
  writeList(others);
  ASSERT_NE(open("first.vmx", kFile), nullptr);
  ASSERT_NE(open("second.vmx", kFile), nullptr);
  EXPECT_EQ(recentMenu(), (QStringList{"1 second.vmx", "2 first.vmx", "3 older.vmx", "---", "Clear Menu"}));
  EXPECT_EQ(recentItem(0)->toolTip().toStdString(), path("second.vmx"));

  // Save As (of the window in front, second.vmx's) takes the new file to the top.
  answerer.chooseFile(QString::fromStdString(path("renamed.vmx")));
  choose("saveDocumentAs:");
  EXPECT_EQ(recentMenu(), (QStringList{"1 renamed.vmx", "2 second.vmx", "3 first.vmx", "4 older.vmx", "---",
                                       "Clear Menu"}));

  // The other program's entries are as it wrote them; ours name this program.
  const std::string now = readFile(list());
  EXPECT_EQ(now.substr(0, others.rfind("</xbel>")), others.substr(0, others.rfind("</xbel>")));
  std::optional<BookmarkFile> file = BookmarkFile::parse(now);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->bookmarks().size(), 5u);
  const Bookmark& renamed = file->bookmarks().back();
  EXPECT_EQ(renamed.href, fileURIOfPath(path("renamed.vmx")));
  EXPECT_EQ(renamed.mimeType, "text/x-vmx");
  ASSERT_EQ(renamed.applications.size(), 1u);
  EXPECT_EQ(renamed.applications[0].name, "Trellwick");
  EXPECT_TRUE(renamed.applications[0].exec.ends_with(" %u")) << renamed.applications[0].exec;

  // An item opens its file; one already open comes to the front and to the top of the list.
  recentItem(3)->trigger();
  EXPECT_NE(controller().documentForFileName(path("older.vmx")), nullptr);
  EXPECT_EQ(recentMenu(), (QStringList{"1 older.vmx", "2 renamed.vmx", "3 second.vmx", "4 first.vmx", "---",
                                       "Clear Menu"}));
  recentItem(3)->trigger();
  EXPECT_EQ(recentMenu(), (QStringList{"1 first.vmx", "2 older.vmx", "3 renamed.vmx", "4 second.vmx", "---",
                                       "Clear Menu"}));
  QStringList open;
  for (Document* each : controller().documents()) open << QString::fromStdString(each->displayName());
  EXPECT_EQ(open, (QStringList{"first.vmx", "renamed.vmx", "older.vmx"}));
  EXPECT_EQ(answerer.shown().size(), 1u) << shownDialogs();
}

// Clear Menu removes the files the menu shows from the desktop's list, and only those: the other
// programs' entries stay, byte for byte.
TEST_F(DesktopFilesTest, ClearMenuRemovesOurKindOfFilesFromTheListAndLeavesTheRest) {
  writeFile(path("notes.txt"), "notes\n");
  writeFile(path("older.vmx"), kFile);
  const std::string others = othersList(path("notes.txt"), path("older.vmx"));
  writeList(others);
  ASSERT_NE(open("mine.vmx", kFile), nullptr);
  EXPECT_EQ(shownCommand("clearRecentDocuments:"), "Clear Menu");
  choose("clearRecentDocuments:");
  EXPECT_EQ(recentMenu(), (QStringList{"No Recent Documents (disabled)", "---", "Clear Menu (disabled)"}));
  const std::size_t vmx = others.find("\n  <bookmark href=\"" + fileURIOfPath(path("older.vmx")));
  EXPECT_EQ(readFile(list()), others.substr(0, vmx) + "\n</xbel>\n");
}

// A list that is not a bookmark file shows nothing and is never written over.
TEST_F(DesktopFilesTest, AListThatCannotBeReadShowsAnEmptyMenuAndIsLeftAsItIs) {
  const std::string corrupt =
      "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n  <bookmark href=\"file:///a.vmx\">\n";
  writeList(corrupt);
  ASSERT_NE(open("mine.vmx", kFile), nullptr);
  choose("saveDocument:");
  EXPECT_EQ(recentMenu(), (QStringList{"No Recent Documents (disabled)", "---", "Clear Menu (disabled)"}));
  EXPECT_EQ(readFile(list()), corrupt);
  EXPECT_TRUE(answerer.shown().empty()) << "the list is no concern of the user's save";
}

// A file the user may not write: the title says so, the status line says why and what Save does, and
// Save asks for another file, which the document then is. Permission bits do not stop root, so as root
// the file is also made immutable, which stops root too (where the file system allows the flag).
TEST_F(DesktopFilesTest, AFileTheUserMayNotWriteIsMarkedReadOnlyAndSaveGoesToSaveAs) {
  const std::string file = path("locked.vmx");
  writeFile(file, kFile);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  struct Immutable {
    std::string file;
    bool set = false;
    void apply(bool on) {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && on;
      }
      if (fd >= 0) ::close(fd);
    }
    ~Immutable() {
      if (set) apply(false);
    }
  } immutable{file};
  QString why = "the file\u2019s permissions do not let you change it.";
  if (::geteuid() == 0) {
    immutable.apply(true);
    if (!immutable.set)
      GTEST_SKIP() << "root may write any file, and this file system cannot make one immutable";
    why = "the file is marked so that no one may change it.";
  }
  ASSERT_NE(openFile(file), nullptr);
  EXPECT_EQ(window->windowTitle(), "locked.vmx[*] \u2014 read-only");
  EXPECT_EQ(statusLine(), "Saved \u2014 Read-only: " + why + " Save asks where to save it instead.");

  add("edited", "yes");
  answerer.chooseFile(QString::fromStdString(path("copy.vmx")));
  choose("saveDocument:");
  ASSERT_EQ(answerer.shown().size(), 1u) << shownDialogs();
  EXPECT_EQ(answerer.shown()[0].className, "QFileDialog");
  EXPECT_EQ(readFile(path("copy.vmx")), kSavedHeader + "edited = yes\nmemsize = \"1024\"\n");
  EXPECT_EQ(readFile(file), kFile);
  EXPECT_EQ(document->fileName(), path("copy.vmx"));
  EXPECT_EQ(window->windowTitle(), "copy.vmx[*]");
  EXPECT_FALSE(statusLine().contains("Read-only")) << statusLine().toStdString();
}

// A file removed while open is written again at its name; when its folder went with it, Save says so
// and offers Save As.
TEST_F(DesktopFilesTest, SaveWithTheFilesFolderGoneOffersSaveAs) {
  ASSERT_TRUE(QDir(folder.path()).mkpath("gone"));
  ASSERT_NE(open("gone/machine.vmx", kFile), nullptr);
  ASSERT_EQ(::unlink(path("gone/machine.vmx").c_str()), 0);
  choose("saveDocument:");
  EXPECT_EQ(readFile(path("gone/machine.vmx")), kSavedHeader + kFile);
  EXPECT_TRUE(answerer.shown().empty()) << shownDialogs();

  add("edited", "yes");
  ASSERT_TRUE(QDir(QString::fromStdString(path("gone"))).removeRecursively());
  answerer.pressButton("Save As…");
  answerer.chooseFile(QString::fromStdString(path("kept.vmx")));
  choose("saveDocument:");
  ASSERT_EQ(answerer.shown().size(), 2u) << shownDialogs();
  EXPECT_EQ(answerer.shown()[0].text, "The document \u201Cmachine.vmx\u201D cannot be saved where it was.");
  EXPECT_EQ(answerer.shown()[0].informativeText,
            "Its folder \u201Cgone\u201D was deleted or moved. Choose another place to save it.");
  EXPECT_EQ(answerer.shown()[1].className, "QFileDialog");
  EXPECT_EQ(readFile(path("kept.vmx")), kSavedHeader + "edited = yes\nmemsize = \"1024\"\n");
  EXPECT_EQ(document->fileName(), path("kept.vmx"));
  EXPECT_FALSE(document->isDocumentEdited());
}

}  // namespace
}  // namespace trellwick
