// The watch of one file: what it sees of the file and of its folder, and that it follows the file
// through a replace, a deletion and a file made again at its name.

#include "platform/foundation/inotify_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace trellwick {
namespace {

// The watched file and its folder.
struct Paths {
  std::string folder;
  std::string file;
};

class InotifyWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/trellwick-watch.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    file = folder + "/machine.vmx";
    write(file, "memsize = \"1024\"\n");
    write(folder + "/machine.log", "started\n");
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  static void write(const std::string& path, const std::string& bytes, bool append = false) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << bytes;
  }

  std::string folder;
  std::string file;
};

// Each change of the file, or of the entries of its folder, is seen; writing another file of the
// folder is not, nor is reading the file.
TEST_F(InotifyWatchTest, SeesTheFileAndTheEntriesOfItsFolder) {
  const struct Case {
    const char* rule;
    std::function<void(const Paths&)> change;
    bool seen;
  } cases[] = {
      {"the file written in place", [](const Paths& t) { write(t.file, "memsize = \"2048\"\n", true); },
       true},
      {"the file's times set", [](const Paths& t) { ASSERT_EQ(::utimes(t.file.c_str(), nullptr), 0); }, true},
      {"the file replaced by a rename over its name",
       [](const Paths& t) {
         write(t.folder + "/new.tmp", "memsize = \"4096\"\n");
         ASSERT_EQ(std::rename((t.folder + "/new.tmp").c_str(), t.file.c_str()), 0);
       },
       true},
      {"the file deleted", [](const Paths& t) { ASSERT_EQ(::unlink(t.file.c_str()), 0); }, true},
      {"the file moved away",
       [](const Paths& t) {
         ASSERT_EQ(std::rename(t.file.c_str(), (t.folder + "/elsewhere.vmx").c_str()), 0);
       },
       true},
      {"a lock folder made beside it",
       [](const Paths& t) { ASSERT_EQ(::mkdir((t.file + ".lck").c_str(), 0755), 0); }, true},
      {"another file of the folder written",
       [](const Paths& t) { write(t.folder + "/machine.log", "more\n", true); }, false},
      {"the file read", [](const Paths& t) { std::ifstream(t.file).get(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    ASSERT_NO_FATAL_FAILURE(SetUp());
    InotifyWatch watch;
    ASSERT_TRUE(watch.watch(file));
    EXPECT_GE(watch.descriptor(), 0);
    EXPECT_FALSE(watch.readEvents()) << "before any change";
    ASSERT_NO_FATAL_FAILURE(c.change({folder, file}));
    EXPECT_EQ(watch.readEvents(), c.seen);
    EXPECT_FALSE(watch.readEvents()) << "each event is read once";
    TearDown();
  }
}

// After a replace, and after a deletion and a new file at the name, the file that the path names is
// the one watched: its writes are seen, and those of the file that was replaced or moved away are not.
TEST_F(InotifyWatchTest, FollowsTheFileThatThePathNames) {
  InotifyWatch watch;
  ASSERT_TRUE(watch.watch(file));
  write(folder + "/new.tmp", "memsize = \"4096\"\n");
  ASSERT_EQ(std::rename((folder + "/new.tmp").c_str(), file.c_str()), 0);
  ASSERT_TRUE(watch.readEvents());
  write(file, "displayName = \"new\"\n", true);
  EXPECT_TRUE(watch.readEvents()) << "the file that replaced it";

  ASSERT_EQ(std::rename(file.c_str(), (folder + "/moved.vmx").c_str()), 0);
  ASSERT_TRUE(watch.readEvents());
  write(folder + "/moved.vmx", "displayName = \"moved\"\n", true);
  EXPECT_FALSE(watch.readEvents()) << "the file moved away is another one";
  write(file, "memsize = \"8192\"\n");
  ASSERT_TRUE(watch.readEvents()) << "a file made at the name";
  write(file, "displayName = \"again\"\n", true);
  EXPECT_TRUE(watch.readEvents()) << "the file made at the name is watched";
}

// A folder removed with the file and made again (a restore of a whole tree): the file made again in
// it is watched once the folder is back.
TEST_F(InotifyWatchTest, AFolderRemovedAndMadeAgainIsWatchedAgain) {
  InotifyWatch watch;
  ASSERT_TRUE(watch.watch(file));
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(watch.readEvents());
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_TRUE(watch.readEvents()) << "the folder made again";
  write(file, "memsize = \"2048\"\n");
  ASSERT_TRUE(watch.readEvents()) << "the file made in it";
  write(file, "displayName = \"back\"\n", true);
  EXPECT_TRUE(watch.readEvents()) << "the file is watched again";
  ASSERT_EQ(::mkdir((file + ".lck").c_str(), 0755), 0);
  EXPECT_TRUE(watch.readEvents()) << "and its folder";
}

// A folder above the file's folder renamed takes the file away with it: that is seen, the file moved
// away is watched no more, and once the folder is renamed back the file is watched again.
TEST_F(InotifyWatchTest, AFolderAboveRenamedIsSeenAndTheFileIsWatchedAgainWhenItIsBack) {
  const std::string outer = folder + "/outer";
  ASSERT_EQ(::mkdir(outer.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((outer + "/inner").c_str(), 0700), 0);
  const std::string deep = outer + "/inner/machine.vmx";
  write(deep, "memsize = \"1024\"\n");
  InotifyWatch watch;
  ASSERT_TRUE(watch.watch(deep));
  ASSERT_EQ(std::rename(outer.c_str(), (folder + "/renamed").c_str()), 0);
  EXPECT_TRUE(watch.readEvents()) << "the folder above renamed";
  write(folder + "/renamed/inner/machine.vmx", "displayName = \"moved\"\n", true);
  EXPECT_FALSE(watch.readEvents()) << "the file moved away is another one";
  ASSERT_EQ(std::rename((folder + "/renamed").c_str(), outer.c_str()), 0);
  EXPECT_TRUE(watch.readEvents()) << "renamed back";
  write(deep, "displayName = \"back\"\n", true);
  EXPECT_TRUE(watch.readEvents()) << "the file is watched again";
}

// Through a symbolic link to a file in another folder, the folder of that file is watched too: the
// file deleted and made again there, and a lock folder beside it, are seen.
TEST_F(InotifyWatchTest, ThroughASymbolicLinkTheFolderOfTheFileItLeadsToIsWatched) {
  const std::string elsewhere = folder + "/machines";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  const std::string target = elsewhere + "/real.vmx";
  write(target, "memsize = \"1024\"\n");
  const std::string link = folder + "/link.vmx";
  ASSERT_EQ(::symlink("machines/real.vmx", link.c_str()), 0);
  InotifyWatch watch;
  ASSERT_TRUE(watch.watch(link));
  ASSERT_EQ(::unlink(target.c_str()), 0);
  ASSERT_TRUE(watch.readEvents());
  write(target, "memsize = \"2048\"\n");
  ASSERT_TRUE(watch.readEvents()) << "made again where the link leads";
  write(target, "displayName = \"again\"\n", true);
  EXPECT_TRUE(watch.readEvents()) << "the file made again is watched";
  ASSERT_EQ(::mkdir((target + ".lck").c_str(), 0755), 0);
  EXPECT_TRUE(watch.readEvents()) << "a lock folder beside it";
}

TEST_F(InotifyWatchTest, AFileInAFolderThatIsNotThereCannotBeWatched) {
  InotifyWatch watch;
  EXPECT_FALSE(watch.watch(folder + "/no such folder/machine.vmx"));
  EXPECT_EQ(watch.descriptor(), -1);
  EXPECT_FALSE(watch.readEvents());
}

}  // namespace
}  // namespace trellwick
