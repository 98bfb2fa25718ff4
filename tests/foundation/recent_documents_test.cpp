/*
 * Checks the list of recent documents at two levels. The tests of BookmarkFile work on text in
 * memory: they parse a list, register a file in it and compare the resulting text with the input,
 * often byte for byte. The tests built on the fixture run the calls that read, note and clear
 * recent documents against real files in a temporary folder, where modes, owners, links and
 * missing files matter. Both levels start from the same list of another program, so an edit that
 * disturbs entries it does not own shows up as a difference in the text.
 */
#include "platform/foundation/recent_documents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bookmark_file.h"

namespace trellwick {
namespace {

// A list as another program leaves it: its own entries with metadata of other owners, groups, an
// icon, a comment and a namespace of its own, in its own layout.
const std::string kOthersList = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- kept by the desktop -->
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
      xmlns:kde="http://www.kde.org"
>
  <bookmark href="file:///home/u/notes.txt" added="2026-01-02T10:00:00Z" modified="2026-01-02T10:00:00.5Z" visited="2026-01-02T10:00:00Z">
    <title>Notes &amp; plans</title>
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:groups><bookmark:group>Editors</bookmark:group></bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="Text Editor" exec="&apos;text-editor %u&apos;" modified="2026-01-02T10:00:00Z" count="3"/>
        </bookmark:applications>
        <bookmark:icon type="theme" name="text-x-generic"/>
        <bookmark:private/>
      </metadata>
      <metadata owner="http://www.kde.org"><kde:activity>work</kde:activity></metadata>
    </info>
  </bookmark>
  <bookmark href="file:///home/u/old.vmx" added="2025-05-01T08:00:00Z" modified="2025-05-01T08:00:00Z" visited="2025-05-01T08:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/x-vmx"/>
        <bookmark:applications>
          <bookmark:application name="Text Editor" exec="&apos;text-editor %u&apos;" modified="2025-05-01T08:00:00Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

// The command holds no character that XML must escape, so the tests can look for it in the list's
// text just as it is written here.
const RecentApplication kUs{"Trellwick", "trellwick %u"};

// Returns a copy of the first match in list order. A missing bookmark and a bookmark without that
// application both give nullopt.
std::optional<BookmarkApplication> registrationOf(const BookmarkFile& file, const std::string& href,
                                                  const std::string& name) {
  for (const Bookmark& bookmark : file.bookmarks())
    if (bookmark.href == href)
      for (const BookmarkApplication& application : bookmark.applications)
        if (application.name == name) return application;
  return std::nullopt;
}

TEST(BookmarkFileTest, AFileRegisteredIsAddedAtTheEndAndEverythingElseStaysByteForByte) {
  std::optional<BookmarkFile> file = BookmarkFile::parse(kOthersList);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->bookmarks().size(), 2u);
  // The count goes in as 0 and is expected to be 1 afterwards: the registration does the counting,
  // not the caller. The href is already percent-encoded and has to come back unchanged.
  file->registerFile("file:///home/u/a%20b.vmx", "text/x-vmx", {kUs.name, kUs.exec, 0},
                     "2026-12-31T23:00:00.000001Z");
  const std::string& text = file->text();
  // The closing root tag is the only place where the text may grow, so all that stands before it
  // must match the input.
  const std::size_t end = kOthersList.rfind("</xbel>");
  EXPECT_EQ(text.substr(0, end), kOthersList.substr(0, end)) << text;
  EXPECT_TRUE(text.ends_with("  </bookmark>\n</xbel>\n")) << text;
  ASSERT_EQ(file->bookmarks().size(), 3u);
  const Bookmark& added = file->bookmarks().back();
  EXPECT_EQ(added.href, "file:///home/u/a%20b.vmx");
  EXPECT_EQ(added.mimeType, "text/x-vmx");
  // The stamp ends in one microsecond, so a value rounded to milliseconds or seconds on the way
  // through the list would fail here.
  EXPECT_EQ(added.lastUsed, *parseBookmarkStamp("2026-12-31T23:00:00.000001Z"));
  ASSERT_EQ(added.applications.size(), 1u);
  EXPECT_EQ(added.applications[0].exec, "trellwick %u");
  EXPECT_EQ(added.applications[0].count, 1);
  // What went in comes out again, to the byte.
  file->removeBookmarks({2});
  // Index 2 is the third bookmark, the one just added. Its line break and indentation must go with
  // it, or the text would differ from the input.
  EXPECT_EQ(file->text(), kOthersList);
}

TEST(BookmarkFileTest, ARegisteredFileRegisteredAgainCountsOnAndMovesItsStampOnly) {
  std::optional<BookmarkFile> file = BookmarkFile::parse(kOthersList);
  ASSERT_TRUE(file);
  // The list knows this file already, but only from the other program, so this first registration
  // adds an application to an existing bookmark rather than a bookmark.
  file->registerFile("file:///home/u/old.vmx", "text/x-vmx", {kUs.name, kUs.exec, 0}, "2026-06-01T00:00:00Z");
  const std::string once = file->text();
  file->registerFile("file:///home/u/old.vmx", "text/x-vmx", {kUs.name, kUs.exec, 0}, "2026-07-01T00:00:00Z");
  ASSERT_EQ(file->bookmarks().size(), 2u);
  // Both registrations passed 0, so 2 can only come from the count kept in the list: 0 to 1, then
  // 1 to 2.
  EXPECT_EQ(registrationOf(*file, "file:///home/u/old.vmx", "Trellwick")->count, 2);
  EXPECT_EQ(registrationOf(*file, "file:///home/u/old.vmx", "Text Editor")->count, 1);
  EXPECT_EQ(file->bookmarks()[1].lastUsed, *parseBookmarkStamp("2026-07-01T00:00:00Z"));
  // The other program's registration and the first bookmark are untouched.
  const std::string theirs =
      R"(<bookmark:application name="Text Editor" exec="&apos;text-editor %u&apos;" modified="2025-05-01T08:00:00Z" count="1"/>
          <bookmark:application name="Trellwick" exec="trellwick %u" modified="2026-07-01T00:00:00Z" count="2"/>
        </bookmark:applications>)";
  // The match spans three lines, so it also fixes that our entry follows the other program's with
  // the same indentation, and that the other's &apos; entities are not rewritten.
  EXPECT_NE(file->text().find(theirs), std::string::npos) << file->text();
  const std::size_t second = kOthersList.find("  <bookmark href=\"file:///home/u/old.vmx\"");
  EXPECT_EQ(file->text().substr(0, second), kOthersList.substr(0, second));
}

// However little a bookmark holds of its metadata, a registration finds or makes its place, binding
// the prefixes it uses, and the list reads it back.
TEST(BookmarkFileTest, ARegistrationFindsOrMakesItsPlaceInEveryShapeOfBookmark) {
  // The desktop-bookmarks namespace is bound to bk instead of the usual bookmark, and the MIME
  // namespace is not bound at all. A registration that wrote either usual prefix without binding
  // it would make text that the parser refuses.
  const std::string head =
      R"(<?xml version="1.0"?><xbel version="1.0" xmlns:bk="http://www.freedesktop.org/standards/desktop-bookmarks">)";
  // The body goes between the root's tags; an empty body stands for a root that closes itself.
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"an empty bookmark", R"(<bookmark href="file:///f.vmx"/>)"},
      {"a bookmark with no info", R"(<bookmark href="file:///f.vmx"><title>f</title></bookmark>)"},
      {"info with another owner's metadata only",
       R"(<bookmark href="file:///f.vmx"><info><metadata owner="x"/></info></bookmark>)"},
      {"metadata with no applications",
       R"(<bookmark href="file:///f.vmx"><info><metadata owner="http://freedesktop.org"/></info></bookmark>)"},
      {"applications of another program under another prefix",
       R"(<bookmark href="file:///f.vmx"><info><metadata owner="http://freedesktop.org"><bk:applications><bk:application name="x" exec="x %u" count="4"/></bk:applications></metadata></info></bookmark>)"},
      {"an empty root", ""},
  };
  for (const auto& c : cases) {
    // For the empty root, the final > of the head is dropped and /> put in its place, so the list
    // is a single self-closing xbel element with no end tag to insert before.
    const std::string text =
        c.body.empty() ? head.substr(0, head.size() - 1) + "/>" : head + c.body + "</xbel>";
    std::optional<BookmarkFile> file = BookmarkFile::parse(text);
    ASSERT_TRUE(file) << c.name;
    // The same URI as in the bodies above, so five cases must extend the bookmark that is there
    // and only the empty root gets a new one. The size of 1 checked below catches a duplicate.
    file->registerFile("file:///f.vmx", "text/x-vmx", {kUs.name, kUs.exec, 0}, "2026-01-01T00:00:00Z");
    // Parsing the text again tests what was written, not just what the object holds in memory.
    std::optional<BookmarkFile> again = BookmarkFile::parse(file->text());
    ASSERT_TRUE(again) << c.name << ":\n" << file->text();
    ASSERT_EQ(again->bookmarks().size(), 1u) << c.name;
    std::optional<BookmarkApplication> ours = registrationOf(*again, "file:///f.vmx", "Trellwick");
    ASSERT_TRUE(ours) << c.name << ":\n" << file->text();
    // This holds even where the other program's count is 4: counts belong to one application and
    // are not carried over to another.
    EXPECT_EQ(ours->count, 1) << c.name;
    EXPECT_EQ(again->bookmarks()[0].lastUsed, *parseBookmarkStamp("2026-01-01T00:00:00Z")) << c.name;
  }
}

TEST(BookmarkFileTest, TextThatIsNotAWellFormedBookmarkListIsNotRead) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not XML", "recently used: a.vmx"},
      {"cut short", kOthersList.substr(0, kOthersList.size() / 2)},
      {"tags that do not match", "<xbel><bookmark href='a'></info></xbel>"},
      {"an unknown entity", "<xbel><bookmark href='a&nbsp;b'/></xbel>"},
      {"an unquoted attribute", "<xbel><bookmark href=a/></xbel>"},
      {"an attribute twice", "<xbel><bookmark href='a' href='b'/></xbel>"},
      {"a prefix that is not bound", "<xbel><bookmark href='a'><x:info/></bookmark></xbel>"},
      {"another root", "<bookmarks/>"},
      {"two roots", "<xbel/><xbel/>"},
      {"text after the root", "<xbel/>more"},
      {"entities declared", "<!DOCTYPE xbel [<!ENTITY a 'b'>]><xbel/>"},
      {"not UTF-8", "<xbel><bookmark href='\xE9'/></xbel>"},
  };
  // A bad list gives no object at all, not one holding the bookmarks read before the error, so a
  // caller cannot go on to write back half a list.
  for (const auto& c : cases) EXPECT_FALSE(BookmarkFile::parse(c.text)) << c.name;
  // The counterpart that must be read: a DOCTYPE is accepted as long as it declares no entities,
  // and so are single quotes and a CDATA section.
  EXPECT_TRUE(BookmarkFile::parse("<?xml version='1.0'?>\n<!DOCTYPE xbel>\n<xbel><![CDATA[x]]></xbel>\n"));
}

TEST(BookmarkFileTest, StampsAndURIsReadAsTheListWritesThem) {
  EXPECT_EQ(parseBookmarkStamp("1970-01-01T00:00:01Z"), 1000000);
  EXPECT_EQ(parseBookmarkStamp("1970-01-01T00:00:01.25Z"), 1250000);
  EXPECT_EQ(parseBookmarkStamp("1970-01-01T01:00:01+01:00"), 1000000);
  // Compares the values and not the texts, so the writer may choose its own form as long as no
  // microsecond is lost.
  EXPECT_EQ(parseBookmarkStamp("2026-12-31T23:59:59.123456Z"),
            *parseBookmarkStamp(bookmarkStamp(*parseBookmarkStamp("2026-12-31T23:59:59.123456Z"))));
  // In turn: nothing, a date without a time, a thirteenth month, a time without a zone, and a bare
  // number of seconds.
  for (const char* bad : {"", "2026-12-31", "2026-13-01T00:00:00Z", "2026-12-31T23:59:59", "1167609600"})
    EXPECT_FALSE(parseBookmarkStamp(bad)) << bad;

  // Paths are bytes, not text: the lone byte E9 is not valid UTF-8 and still has to survive both
  // ways. The percent sign itself becomes %25, or decoding would take it for the start of an
  // escape.
  EXPECT_EQ(fileURIOfPath("/a b/100%/\xE9.vmx"), "file:///a%20b/100%25/%E9.vmx");
  EXPECT_EQ(pathOfFileURI("file:///a%20b/100%25/%E9.vmx"), "/a b/100%/\xE9.vmx");
  EXPECT_EQ(pathOfFileURI("FILE://localhost/x.vmx"), "/x.vmx");
  // Refused are another scheme, another host, an escape cut short, and %00, which would end the
  // path early once it is passed on as a C string.
  for (const char* other : {"http://host/x.vmx", "file://host/x.vmx", "file:///x%2", "file:///x%00"})
    EXPECT_FALSE(pathOfFileURI(other)) << other;
}

// Gives each test a temporary folder of its own. The list's path is set, but neither the list nor
// its data folder exists until a test writes it or the code under test makes it.
class RecentDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array rather than a pointer to a literal, because mkdtemp writes the final name over the
    // X characters.
    char pattern[] = "/tmp/recent-documents-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    list = folder + "/data/recently-used.xbel";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Makes the parent folders and replaces the old content. Writing into an existing file keeps its
  // mode, and the temporary stream is closed at the end of the statement, so the bytes can be read
  // back at once.
  static void write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The file has to exist really, since files that are gone are not shown.
  std::string file(const std::string& name) {
    const std::string path = folder + "/" + name;
    write(path, "a = \"1\"\n");
    return path;
  }

  // Uses EXPECT because a gtest ASSERT can only stand in a function that returns void.
  std::vector<std::string> shown(std::size_t limit = 10) {
    std::vector<std::string> paths;
    std::string reason;
    EXPECT_TRUE(readRecentDocuments(list, kind, limit, &paths, &reason)) << reason;
    return paths;
  }

  std::string folder;
  std::string list;
  // Either the MIME type or the file name's ending is enough for a file to be of this kind.
  const RecentDocumentKind kind{{"text/x-vmx"}, {"vmx"}};
};

TEST_F(RecentDocumentsTest, TheListIsWhereTheDataFolderIs) {
  const char* before = std::getenv("XDG_DATA_HOME");
  // Copied before the variable is changed, since setenv may invalidate what getenv returned.
  // Afterwards the old pointer is only compared with null, which tells a variable that was unset
  // from one that was empty.
  const std::string kept = before ? before : "";
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(recentDocumentsListPath(), "/data/home/recently-used.xbel");
  // A relative path is ignored and the default under HOME used instead, so HOME must be set where
  // this test runs.
  setenv("XDG_DATA_HOME", "relative", 1);
  EXPECT_EQ(recentDocumentsListPath(), std::string(std::getenv("HOME")) + "/.local/share/recently-used.xbel");
  if (before)
    setenv("XDG_DATA_HOME", kept.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST_F(RecentDocumentsTest, TheFilesOfOurKindShowNewestFirstAndGoneFilesNot) {
  // The first matches by type alone, the second by its ending alone and in capitals; the third
  // also matches by its ending.
  const std::string byType = file("by-type.cfg"), byName = file("BY-NAME.VMX"), older = file("older.vmx");
  const std::string other = file("notes.txt");
  const auto bookmark = [](const std::string& path, const char* type, const char* modified,
                           const char* visited) {
    return "<bookmark href=\"" + fileURIOfPath(path) + "\" modified=\"" + modified + "\" visited=\"" +
           visited + "\"><info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"" + type +
           "\"/></metadata></info></bookmark>\n";
  };
  // The entries are deliberately out of order, so the newest-first result has to come from
  // sorting, not from the order in the list.
  write(list,
        "<xbel xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
            bookmark(older, "text/plain", "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z") +
            bookmark(other, "text/plain", "2026-09-01T00:00:00Z", "2026-09-01T00:00:00Z") +
            // Visited later than it was registered: its visit counts.
            bookmark(byType, "text/x-vmx", "2026-02-01T00:00:00Z", "2026-08-01T00:00:00Z") +
            bookmark(byName, "text/plain", "2026-07-01T00:00:00+00:00", "2026-03-01T00:00:00Z") +
            bookmark(folder + "/gone.vmx", "text/x-vmx", "2026-10-01T00:00:00Z", "2026-10-01T00:00:00Z") +
            "</xbel>\n");
  // The later of the two stamps decides: August for the first (visited), July for the second
  // (modified), January for the third.
  EXPECT_EQ(shown(), (std::vector<std::string>{byType, byName, older}));
  // The limit applies after filtering. The two newest entries are the missing file of October and
  // the notes of September; counted first, they would use up both places and leave nothing to
  // show.
  EXPECT_EQ(shown(2), (std::vector<std::string>{byType, byName}));
}

TEST_F(RecentDocumentsTest, NotingAFileMakesThePrivateListOrKeepsTheOneThereWithItsMode) {
  const std::string machine = file("machine.vmx");
  std::string reason;
  // There is no data folder yet either, so noting has to make the folder as well as the list.
  ASSERT_TRUE(noteRecentDocument(list, machine, "text/x-vmx", kUs, &reason)) << reason;
  struct stat info {};
  ASSERT_EQ(::stat(list.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(shown(), std::vector<std::string>{machine});

  write(list, kOthersList);
  // A mode other than the 0600 of a new list, so that keeping the old mode can be told from
  // setting the default.
  ASSERT_EQ(::chmod(list.c_str(), 0644), 0);
  ASSERT_TRUE(noteRecentDocument(list, machine, "text/x-vmx", kUs, &reason)) << reason;
  ASSERT_EQ(::stat(list.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  const std::string after = contents(list);
  const std::size_t end = kOthersList.rfind("</xbel>");
  EXPECT_EQ(after.substr(0, end), kOthersList.substr(0, end));
  // The list also names old.vmx, which is of our kind, but no such file is expected on the machine
  // running the test.
  EXPECT_EQ(shown(), std::vector<std::string>{machine});
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "/data"), {}), 1);
}

TEST_F(RecentDocumentsTest, AListLinkedElsewhereStaysALink) {
  const std::string elsewhere = folder + "/shared/recently-used.xbel";
  write(elsewhere, kOthersList);
  std::filesystem::create_directories(folder + "/data");
  std::filesystem::create_symlink(elsewhere, list);
  std::string reason;
  ASSERT_TRUE(noteRecentDocument(list, file("machine.vmx"), "text/x-vmx", kUs, &reason)) << reason;
  // A new list renamed over this path would replace the link with a plain file and leave the
  // shared list out of date, so the update has to land on the link's target.
  EXPECT_TRUE(std::filesystem::is_symlink(list));
  EXPECT_NE(contents(elsewhere), kOthersList);
}

TEST_F(RecentDocumentsTest, AListThatCannotBeReadIsLeftAsItIsAndShowsNothing) {
  // Ends before the root is closed, so it does not parse.
  const std::string corrupt = kOthersList.substr(0, 300);
  write(list, corrupt);
  // Filled beforehand to show that a failed read empties the result instead of leaving old paths
  // in it.
  std::vector<std::string> paths{"left over"};
  std::string reason;
  EXPECT_FALSE(readRecentDocuments(list, kind, 10, &paths, &reason));
  EXPECT_TRUE(paths.empty());
  // Writing a fresh list here would destroy entries of other programs that might still be
  // recovered, so noting and clearing both refuse.
  EXPECT_FALSE(noteRecentDocument(list, file("machine.vmx"), "text/x-vmx", kUs, &reason));
  EXPECT_EQ(reason, list + " is not a list of bookmarks that can be read; it was left as it is.");
  EXPECT_FALSE(clearRecentDocuments(list, kind, &reason));
  EXPECT_EQ(contents(list), corrupt);
}

// Run as root with a user's home, the program leaves that user's list to the user: a list renamed over
// it would be root's.
TEST_F(RecentDocumentsTest, AnotherUsersListIsLeftAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's list needs root to make";
  write(list, kOthersList);
  ASSERT_EQ(::chown(list.c_str(), 65534, 65534), 0);
  std::string reason;
  EXPECT_FALSE(noteRecentDocument(list, file("machine.vmx"), "text/x-vmx", kUs, &reason));
  EXPECT_EQ(reason, list + " belongs to another user; it was left as it is.");
  EXPECT_FALSE(clearRecentDocuments(list, kind, &reason));
  EXPECT_EQ(contents(list), kOthersList);
  struct stat info {};
  ASSERT_EQ(::stat(list.c_str(), &info), 0);
  // The bytes alone would not reveal a list replaced by an identical one; the owner would, as
  // root's new file would belong to root.
  EXPECT_EQ(info.st_uid, 65534u);
  // Nor is a list made in another user's folder.
  std::filesystem::remove(list);
  // With no list there, the owner of the folder is what decides.
  ASSERT_EQ(::chown((folder + "/data").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(noteRecentDocument(list, file("machine.vmx"), "text/x-vmx", kUs, &reason));
  EXPECT_FALSE(std::filesystem::exists(list));
}

TEST_F(RecentDocumentsTest, ClearingRemovesTheFilesOfOurKindOnlyAndLeavesTheRestByteForByte) {
  const std::string machine = file("machine.vmx");
  write(list, kOthersList);
  std::string reason;
  ASSERT_TRUE(noteRecentDocument(list, machine, "text/x-vmx", kUs, &reason)) << reason;
  // Removes two bookmarks, machine.vmx and the other program's old.vmx. Clearing goes by kind
  // alone: it matters neither who registered the file nor whether it still exists.
  ASSERT_TRUE(clearRecentDocuments(list, kind, &reason)) << reason;
  EXPECT_TRUE(shown().empty());
  // The search starts at the line break before the bookmark, so the expected text shows that each
  // removed entry takes its own line break along and leaves no blank line.
  const std::size_t vmx = kOthersList.find("\n  <bookmark href=\"file:///home/u/old.vmx\"");
  EXPECT_EQ(contents(list), kOthersList.substr(0, vmx) + "\n</xbel>\n");
  // No list: nothing to clear, and none is made.
  std::filesystem::remove(list);
  EXPECT_TRUE(clearRecentDocuments(list, kind, &reason)) << reason;
  EXPECT_FALSE(std::filesystem::exists(list));
}

}  // namespace
}  // namespace trellwick
