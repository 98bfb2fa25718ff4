// A save in place, cut short at each of its steps by a fault of the file system: the file is whole
// again (its old bytes, size, blocks and modification time), or its hidden copy is, and the old bytes
// come back from the copy. Where the file system cannot reserve room, a save that the room it reports
// free would not hold writes nothing. The next save removes the temporary files that cut-off saves left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/disk_state.h"
#include "platform/foundation/file_saving.h"
#include "tests/foundation/faulty_file_system.h"
#include "tests/foundation/saving_fixture.h"

namespace trellwick {
namespace {

using namespace testing;

const std::string kCopyName = ".settings.vmx.trellwick-saving";

// `count` lines, each with `value`: texts large enough that the blocks they take show.
std::string linesOf(const std::string& value, int count) {
  std::string text;
  char line[128];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "key%05d = \"%s\"\n", i, value.c_str());
    text += line;
  }
  return text;
}

const std::string kOld = linesOf("the value the file had", 500);              // 18 KB
const std::string kLonger = linesOf("the new value, somewhat longer", 8000);  // 350 KB
const std::string kShort = linesOf("new", 10);

// The `n`th call that `on` selects.
FaultyFileSystem::Selector nthCall(int n, FaultyFileSystem::Selector on) {
  auto seen = std::make_shared<int>(0);
  return [n, seen, on = std::move(on)](const std::string& path, int flags) {
    return on(path, flags) && ++*seen == n;
  };
}

// What shows whether a failed save left the file as it was.
struct Footprint {
  std::string bytes;
  off_t size = 0;
  blkcnt_t blocks = 0;
  struct timespec modified {};
  ino_t inode = 0;
};

Footprint footprintOf(const std::string& file) {
  const struct stat info = lstatOf(file);
  return {readFile(file), info.st_size, info.st_blocks, info.st_mtim, info.st_ino};
}

void expectSameFootprint(const Footprint& now, const Footprint& before) {
  EXPECT_TRUE(now.bytes == before.bytes) << "the file holds " << now.bytes.size() << " other bytes";
  EXPECT_EQ(now.size, before.size);
  EXPECT_EQ(now.blocks, before.blocks) << "room taken by the save was not given back";
  EXPECT_EQ(now.modified.tv_sec, before.modified.tv_sec);
  EXPECT_EQ(now.modified.tv_nsec, before.modified.tv_nsec);
  EXPECT_EQ(now.inode, before.inode);
}

class SavingInPlaceTest : public FileSavingTest {
 protected:
  // `folder`/settings.vmx holding `bytes` on the disk, mode 0640; with a second name (outside the
  // folder) in *otherName when it is given.
  std::string makeFile(const std::string& folder, const std::string& bytes, std::string* otherName) {
    const std::string file = folder + "/settings.vmx";
    writeFile(file, bytes);
    EXPECT_EQ(::chmod(file.c_str(), 0640), 0);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::fsync(fd), 0) << "its blocks are counted once it is on the disk";
    ::close(fd);
    if (otherName) *otherName = linkTo(file, folder);
    return file;
  }
};

// The two kinds of save in place: a file with two names, whose old bytes go to the copy first, and a
// file in a folder that lets no file be made, whose old bytes are kept in memory.
struct Setting {
  const char* name;
  bool hardLinked;
};
const Setting kSettings[] = {{"hard-linked", true}, {"in a folder that lets no file be made", false}};

TEST_F(SavingInPlaceTest, AFailureAtAnyStepLeavesTheFileWholeWithItsSizeBlocksAndTimeAndNoCopy) {
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    int error;
    bool aboutTheCopy = false;  // a step that only a save with a copy takes
  };
  // Made afresh for each save: a selector of the nth call counts the calls it has seen.
  const auto cases = [] {
    return std::vector<Case>{
        {"no room for the copy", {{"fallocate", ENOSPC, isTemporary}}, ENOSPC, true},
        {"the copy's reservation takes room, then runs out",
         {{"fallocate", ENOSPC, isTemporary, false, true}},
         ENOSPC,
         true},
        {"writing the copy fails", {{"write", ENOSPC, isTemporary}}, ENOSPC, true},
        {"syncing the copy fails", {{"fsync", EIO, isTemporary}}, EIO, true},
        {"naming the copy fails", {{"linkat", ENOSPC}}, ENOSPC, true},
        {"no unnamed files: renaming the copy into place fails",
         {{"open", EOPNOTSUPP, isUnnamedTemporary, true}, {"rename", EIO}},
         EIO,
         true},
        {"no room for the new bytes", {{"fallocate", ENOSPC, isTheFile}}, ENOSPC},
        {"the file's reservation takes room, then runs out",
         {{"fallocate", ENOSPC, isTheFile, false, true}},
         ENOSPC},
        {"writing the file fails part of the way",
         {{"write", 0, isTheFile}, {"write", ENOSPC, isTheFile}},
         ENOSPC},
        {"syncing the written file fails", {{"fsync", EIO, isTheFile}}, EIO},
        {"cutting the file to its length fails", {{"ftruncate", EIO, isTheFile}}, EIO},
        {"syncing the cut file fails", {{"fsync", EIO, nthCall(2, isTheFile)}}, EIO},
    };
  };
  int n = 0;
  for (const Setting& setting : kSettings) {
    for (const std::string* text : {&kLonger, &kShort}) {
      for (const Case& c : cases()) {
        if (c.aboutTheCopy && !setting.hardLinked) continue;
        SCOPED_TRACE(std::string(setting.name) + ", " + (text == &kLonger ? "longer" : "shorter") +
                     " text: " + c.name);
        const std::string folder = makeFolder("case" + std::to_string(n++));
        std::string otherName;
        const std::string file = makeFile(folder, kOld, setting.hardLinked ? &otherName : nullptr);
        const Footprint before = footprintOf(file);
        std::vector<Fault> faults = c.faults;
        if (!setting.hardLinked) faults.push_back(kFolderDenies);
        FaultyFileSystem fileSystem(faults);

        DiskState saved;
        std::string reason;
        EXPECT_FALSE(saveFile(file, *text, &saved, &reason, fileSystem));

        EXPECT_EQ(reason, std::strerror(c.error));
        EXPECT_EQ(fileSystem.faultsNotStruck(), Names{}) << "the case did not test what it names";
        EXPECT_EQ(fileSystem.openDescriptors(), 0u);
        expectSameFootprint(footprintOf(file), before);
        if (setting.hardLinked) {
          EXPECT_TRUE(readFile(otherName) == kOld);
        }
        EXPECT_EQ(entries(folder), Names{"settings.vmx"}) << "a copy or a temporary file was left";
        EXPECT_TRUE(saved == DiskState{} || saved == diskStateOf(file))
            << "the state told is not the one the file was left in";
      }
    }
  }
}

TEST_F(SavingInPlaceTest, WherePuttingTheOldBytesBackFailsTooTheCopyKeepsThemAndTheyComeBack) {
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    int error;
    bool found;  // the file differs from its copy
  };
  const std::vector<Case> cases = {
      {"writing them back fails",
       {{"write", 0, isTheFile}, {"write", ENOSPC, isTheFile}, {"write", EIO, isTheFile}},
       ENOSPC,
       true},
      {"cutting the file back fails",
       {{"ftruncate", EIO, isTheFile}, {"ftruncate", EIO, isTheFile}},
       EIO,
       true},
      // The old bytes are back but may not be on the disk: the copy stays, and matches the file.
      {"syncing them fails", {{"fsync", EIO, isTheFile}, {"fsync", EIO, isTheFile}}, EIO, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    std::string otherName;
    const std::string file = makeFile(folder, kOld, &otherName);
    FaultyFileSystem fileSystem(c.faults);

    DiskState saved;
    std::string reason;
    EXPECT_FALSE(saveFile(file, kLonger, &saved, &reason, fileSystem));
    EXPECT_EQ(reason, std::strerror(c.error));
    EXPECT_EQ(fileSystem.faultsNotStruck(), Names{});
    EXPECT_EQ(fileSystem.openDescriptors(), 0u);
    EXPECT_EQ(entries(folder), (Names{kCopyName, "settings.vmx"}));
    EXPECT_TRUE(readFile(folder + "/" + kCopyName) == kOld) << "the copy is not whole";

    EXPECT_EQ(findInterruptedSave(file), c.found);
    if (c.found) {
      EXPECT_TRUE(restoreInterruptedSave(file, &reason)) << reason;
    }
    EXPECT_TRUE(readFile(file) == kOld);
    EXPECT_TRUE(readFile(otherName) == kOld);
    EXPECT_EQ(lstatOf(file).st_ino, lstatOf(otherName).st_ino);
    EXPECT_EQ(entries(folder), Names{"settings.vmx"});
  }
}

TEST_F(SavingInPlaceTest, WhereRoomCannotBeReservedASaveThatTheFreeRoomWouldNotHoldWritesNothing) {
  constexpr unsigned long long kPlenty = 1ULL << 30;
  const unsigned long long copyRoom = (kOld.size() + 4095) / 4096 * 4096 + 4096;
  struct Case {
    const char* name;
    bool hardLinked;
    unsigned long long freeSpace;
    const std::string& text;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"hard-linked: the disk is full", true, 0, kLonger, false},
      {"hard-linked: room for the copy, not for the new bytes", true, copyRoom, kLonger, false},
      {"hard-linked: room for both", true, kPlenty, kLonger, true},
      {"hard-linked: a shorter text needs room for the copy only", true, copyRoom, kShort, true},
      {"no copy can be made: the disk is full", false, 0, kLonger, false},
      {"no copy can be made: a shorter text needs no room", false, 0, kShort, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    std::string otherName;
    const std::string file = makeFile(folder, kOld, c.hardLinked ? &otherName : nullptr);
    const Footprint before = footprintOf(file);
    std::vector<Fault> faults = {{"fallocate", EOPNOTSUPP, {}, true}};
    if (!c.hardLinked) faults.push_back(kFolderDenies);
    FaultyFileSystem fileSystem(faults);
    fileSystem.reportFreeSpace(c.freeSpace);

    DiskState saved;
    std::string reason;
    const bool ok = saveFile(file, c.text, &saved, &reason, fileSystem);

    EXPECT_EQ(fileSystem.openDescriptors(), 0u);
    EXPECT_EQ(entries(folder), Names{"settings.vmx"});
    if (c.fits) {
      EXPECT_TRUE(ok) << reason;
      EXPECT_TRUE(readFile(file) == c.text);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(reason, std::strerror(ENOSPC));
      EXPECT_FALSE(fileSystem.called("write")) << "something was written before the room was known";
      expectSameFootprint(footprintOf(file), before);
    }
  }
}

TEST_F(SavingInPlaceTest, TheOldBytesAreInTheSyncedCopyBeforeTheFileChangesAndTheCopyGoesOnceItIsSaved) {
  struct Case {
    const char* name;
    bool copyLeftBefore;  // by an earlier save that was cut short
    bool unnamedFiles;
  };
  const Case cases[] = {
      {"an unnamed copy, then named", false, true},
      {"a named copy, renamed into place", false, false},
      {"over a copy an earlier save left", true, true},
      {"over a copy an earlier save left, renamed", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    std::string otherName;
    const std::string file = makeFile(folder, kOld, &otherName);
    const std::string copy = folder + "/" + kCopyName;
    if (c.copyLeftBefore) writeFile(copy, "an older version\n");
    const ino_t inode = lstatOf(file).st_ino;

    // Looked at when the save first writes to the file (the selector of a fault that never strikes).
    bool copySynced = false;
    bool folderSynced = false;
    std::string copyAtFirstWrite = "<not looked at>";
    std::vector<Fault> faults = {
        {"fsync", 0,
         [&](const std::string& path, int flags) {
           if (isTemporary(path, flags)) copySynced = true;
           if (isAFolder(path, flags) && copySynced) folderSynced = true;
           return false;
         }},
        {"write", 0,
         [&](const std::string& path, int flags) {
           if (isTheFile(path, flags) && copyAtFirstWrite == "<not looked at>") {
             copyAtFirstWrite = readFile(copy);
             EXPECT_TRUE(copySynced && folderSynced) << "the copy is not on the disk yet";
           }
           return false;
         }},
    };
    if (!c.unnamedFiles) faults.push_back({"open", EOPNOTSUPP, isUnnamedTemporary, true});
    FaultyFileSystem fileSystem(faults);

    DiskState saved;
    std::string reason;
    ASSERT_TRUE(saveFile(file, kLonger, &saved, &reason, fileSystem)) << reason;
    EXPECT_TRUE(copyAtFirstWrite == kOld) << "the copy held " << copyAtFirstWrite.size() << " bytes";
    EXPECT_TRUE(readFile(file) == kLonger);
    EXPECT_TRUE(readFile(otherName) == kLonger);
    EXPECT_EQ(lstatOf(file).st_ino, inode);
    EXPECT_EQ(entries(folder), Names{"settings.vmx"}) << "the copy stayed";
    EXPECT_EQ(saved, diskStateOf(file));
  }
}

TEST_F(SavingInPlaceTest, AnInterruptedSaveIsFoundByItsCopyAndRestoredOrDiscarded) {
  const std::string kTorn = kLonger.substr(0, 12000) + kOld.substr(12000);
  using Bytes = std::optional<std::string>;  // nothing: no such file
  struct Case {
    const char* name;
    bool hardLinked;
    Bytes file;
    Bytes copy;
    bool found;
    bool restore = false;  // restore, else discard; when found
  };
  const std::vector<Case> cases = {
      {"no copy", false, kOld, std::nullopt, false},
      {"a copy of other bytes, restored", false, kTorn, kOld, true, true},
      {"a copy of other bytes, discarded", false, kTorn, kOld, true, false},
      {"hard-linked, restored in place", true, kTorn, kOld, true, true},
      {"hard-linked, discarded", true, kTorn, kOld, true, false},
      {"the copy of an empty file, restored", true, kTorn, "", true, true},
      {"the file is gone: restoring makes it again", false, std::nullopt, kOld, true, true},
      // The save was cut short before it wrote to the file: nothing to ask, the copy goes.
      {"a copy of the very bytes of the file", true, kOld, kOld, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    std::string otherName;
    const std::string file = folder + "/settings.vmx";
    if (c.file) makeFile(folder, *c.file, c.hardLinked ? &otherName : nullptr);
    const ino_t inode = c.file ? lstatOf(file).st_ino : 0;
    const std::string copy = savingCopyPath(file);
    ASSERT_EQ(copy, folder + "/" + kCopyName);
    if (c.copy) writeFile(copy, *c.copy);

    // Given the path resolved already, the copy is looked for beside it and by the file's record (an
    // attribute, looked for by its name), and the file itself looked at only when there is a copy.
    FaultyFileSystem looking;
    EXPECT_EQ(findInterruptedSaveOfResolvedPath(file, looking), c.found);
    EXPECT_EQ(std::any_of(looking.calls().begin(), looking.calls().end(),
                          [&file](const FaultyFileSystem::Call& call) { return call.path == file; }),
              c.copy.has_value());
    EXPECT_EQ(findInterruptedSave(file), c.found);
    Bytes expected = c.file;
    if (c.found) {
      std::string reason;
      if (c.restore) {
        EXPECT_TRUE(restoreInterruptedSave(file, &reason)) << reason;
        expected = c.copy;
      } else {
        EXPECT_TRUE(discardInterruptedSave(file, &reason)) << reason;
      }
    }
    EXPECT_TRUE(readFile(file) == expected.value_or("<unreadable>"));
    EXPECT_EQ(entries(folder), (expected ? Names{"settings.vmx"} : Names{}));
    if (c.hardLinked) {
      EXPECT_EQ(lstatOf(file).st_ino, inode) << "a file with two names is restored in place";
      EXPECT_TRUE(readFile(otherName) == expected);
    }
  }
}

TEST_F(SavingInPlaceTest, OnlyARegularCopyOfThisUserOrTheFilesOwnerIsOffered) {
  struct Case {
    const char* name;
    std::function<void(const std::string& copy)> make;
    bool rootOnly = false;
  };
  const std::vector<Case> cases = {
      {"a symbolic link",
       [](const std::string& copy) { ASSERT_EQ(::symlink("settings.vmx.other", copy.c_str()), 0); }},
      {"a folder", [](const std::string& copy) { ASSERT_EQ(::mkdir(copy.c_str(), 0755), 0); }},
      {"another user's file",
       [](const std::string& copy) {
         writeFile(copy, "bytes another user would have restored\n");
         ASSERT_EQ(::chown(copy.c_str(), 4242, 4242), 0);
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rootOnly && ::geteuid() != 0) {
      std::printf("[ SKIPPED  ] %s: another user's file needs root to make\n", c.name);
      continue;
    }
    const std::string folder = makeFolder("case" + std::to_string(n++));
    const std::string file = makeFile(folder, kOld, nullptr);
    c.make(savingCopyPath(file));
    EXPECT_FALSE(findInterruptedSave(file));
    EXPECT_EQ(entries(folder), (Names{kCopyName, "settings.vmx"})) << "what is not ours stays";
    EXPECT_TRUE(readFile(file) == kOld);
  }
}

TEST_F(SavingInPlaceTest, ARestoreThatFailsLeavesTheCopyAsItIs) {
  struct Case {
    const char* name;
    bool hardLinked;
    std::vector<Fault> faults;
    int error;
  };
  const std::vector<Case> cases = {
      {"in place, no room", true, {{"fallocate", ENOSPC, isTheFile}}, ENOSPC},
      {"in place, writing fails part of the way",
       true,
       {{"write", 0, isTheFile}, {"write", EIO, isTheFile}},
       EIO},
      {"replacing the file fails", false, {{"rename", EIO}}, EIO},
      {"the copy cannot be read", false, {{"read", EIO}}, EIO},
  };
  const std::string kTorn = kLonger.substr(0, 12000) + kOld.substr(12000);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    std::string otherName;
    const std::string file = makeFile(folder, kTorn, c.hardLinked ? &otherName : nullptr);
    writeFile(savingCopyPath(file), kOld);
    FaultyFileSystem fileSystem(c.faults);

    std::string reason;
    EXPECT_FALSE(restoreInterruptedSave(file, &reason, fileSystem));
    EXPECT_EQ(reason, std::strerror(c.error));
    EXPECT_EQ(fileSystem.faultsNotStruck(), Names{});
    EXPECT_EQ(fileSystem.openDescriptors(), 0u);
    EXPECT_EQ(entries(folder), (Names{kCopyName, "settings.vmx"}));
    EXPECT_TRUE(readFile(savingCopyPath(file)) == kOld);

    // Asked again at the next open, the restore goes through.
    EXPECT_TRUE(findInterruptedSave(file));
    EXPECT_TRUE(restoreInterruptedSave(file, &reason)) << reason;
    EXPECT_TRUE(readFile(file) == kOld);
    EXPECT_EQ(entries(folder), Names{"settings.vmx"});
  }
}

TEST_F(SavingInPlaceTest, ASaveRemovesTheCopyThatACutShortSaveLeft) {
  int n = 0;
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(setting.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    std::string otherName;
    const std::string file = makeFile(folder, kOld, setting.hardLinked ? &otherName : nullptr);
    writeFile(savingCopyPath(file), "an older version\n");
    FaultyFileSystem fileSystem;

    DiskState saved;
    std::string reason;
    ASSERT_TRUE(saveFile(file, kShort, &saved, &reason, fileSystem)) << reason;
    EXPECT_TRUE(readFile(file) == kShort);
    EXPECT_EQ(entries(folder), Names{"settings.vmx"});
  }
}

TEST_F(SavingInPlaceTest, ASaveRemovesTheTemporaryFilesThatCutOffSavesLeftAndNothingElse) {
  constexpr time_t kHourAgo = 60 * 60;
  struct Entry {
    std::string name;
    time_t age;  // seconds since its last change
    char kind;   // 'f' a file, 'd' a folder, 'l' a symbolic link, 'o' another user's file
    bool removed;
  };
  const std::vector<Entry> made = {
      {".settings.vmx.trellwick-0a1b2c3d.tmp", kHourAgo, 'f', true},
      {".other.vmx.trellwick-zz9y8x7w.tmp", kHourAgo, 'f', true},
      {".settings.vmx.trellwick-4e5f6g7h.tmp", 60, 'f', false},  // a save still writing it
      {".notes-0a1b2c3d.tmp", kHourAgo, 'f', false},
      {".settings.vmx.trellwick-ABCDEFGH.tmp", kHourAgo, 'f', false},
      {".settings.vmx.trellwick-0a1b2c3.tmp", kHourAgo, 'f', false},
      {"settings.vmx.trellwick-0a1b2c3d.tmp", kHourAgo, 'f', false},
      {".settings.vmx.trellwick-0a1b2c3d.tmp.kept", kHourAgo, 'f', false},
      {".folder.trellwick-0a1b2c3d.tmp", kHourAgo, 'd', false},
      {".link.trellwick-0a1b2c3d.tmp", kHourAgo, 'l', false},
      {".others.vmx.trellwick-0a1b2c3d.tmp", kHourAgo, 'o', false},
  };
  int n = 0;
  for (const Setting& setting : {Setting{"replaced", false}, kSettings[0]}) {
    SCOPED_TRACE(setting.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    std::string otherName;
    const std::string file = makeFile(folder, kOld, setting.hardLinked ? &otherName : nullptr);
    Names expected{"settings.vmx"};
    for (const Entry& entry : made) {
      if (entry.kind == 'o' && ::geteuid() != 0) continue;  // another user's file needs root to make
      const std::string path = folder + "/" + entry.name;
      if (entry.kind == 'd')
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
      else if (entry.kind == 'l')
        ASSERT_EQ(::symlink("settings.vmx", path.c_str()), 0);
      else
        writeFile(path, "left behind\n");
      if (entry.kind == 'o') {
        ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
      }
      const struct timespec times[2] = {{::time(nullptr) - entry.age, 0}, {::time(nullptr) - entry.age, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
      if (!entry.removed) expected.push_back(entry.name);
    }
    std::sort(expected.begin(), expected.end());

    DiskState saved;
    std::string reason;
    ASSERT_TRUE(saveFile(file, kShort, &saved, &reason)) << reason;
    EXPECT_EQ(entries(folder), expected);
    EXPECT_TRUE(readFile(file) == kShort);
  }
}

TEST_F(SavingInPlaceTest, TheCopyIsNamedAfterTheFileItLeadsToAndLongNamesGetCopiesOfTheirOwn) {
  const std::string folder = makeFolder("names");
  makeFolder("names/real");
  const std::string target = folder + "/real/target.vmx";
  writeFile(target, kOld);
  ASSERT_EQ(::symlink("real/target.vmx", (folder + "/link.vmx").c_str()), 0);
  EXPECT_EQ(savingCopyPath(folder + "/link.vmx"), folder + "/real/.target.vmx.trellwick-saving");

  // Two names of 250 bytes that differ only at their end, each a file with two names saved in place.
  const std::string start(200, 'n');
  const std::string first = folder + "/" + start + std::string(46, 'a') + ".vmx";
  const std::string second = folder + "/" + start + std::string(46, 'b') + ".vmx";
  EXPECT_NE(savingCopyPath(first), savingCopyPath(second));
  int n = 0;
  for (const std::string& file : {first, second}) {
    const std::string otherName = folder + "/other-name-" + std::to_string(n++) + ".vmx";
    const std::string copy = savingCopyPath(file);
    EXPECT_LE(copy.size() - folder.size() - 1, 255u) << copy;
    EXPECT_EQ(copy.rfind(folder + "/." + start, 0), 0u) << copy;
    writeFile(file, kOld);
    ASSERT_EQ(::link(file.c_str(), otherName.c_str()), 0);
    // Put back after the file's first write fails, so the copy must have been made under its name.
    FaultyFileSystem fileSystem(
        {{"write", ENOSPC, [&file](const std::string& path, int) { return path == file; }}});
    DiskState saved;
    std::string reason;
    EXPECT_FALSE(saveFile(file, kLonger, &saved, &reason, fileSystem));
    EXPECT_EQ(fileSystem.faultsNotStruck(), Names{});
    EXPECT_TRUE(fileSystem.called("linkat")) << "no copy was made";
    EXPECT_TRUE(saveFile(file, kLonger, &saved, &reason)) << reason;
    EXPECT_TRUE(readFile(otherName) == kLonger);
  }
}

// Saves `bytes` as `path` in a child process, which ends at once, as a kill would end it, where
// `endHere` (given each call's name and the path the call names or its descriptor was opened with)
// says so; or which `pauseHere` holds up for a moment there. With `tear`, the first write of the file
// writes half its bytes. Waits for it to end unless `wait` is false.
struct ChildSave {
  pid_t pid = -1;
  int finish() const {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
};
using CallSelector = std::function<bool(const std::string& call, const std::string& path)>;
ChildSave saveInChild(const std::string& path, const std::string& bytes, CallSelector endHere, bool tear,
                      CallSelector pauseHere = {}, bool wait = true) {
  ChildSave child;
  child.pid = ::fork();
  if (child.pid == 0) {
    const auto selector = [&](const char* call) {
      return [&, call](const std::string& at, int) {
        if (endHere && endHere(call, at)) ::_exit(3);
        if (pauseHere && pauseHere(call, at)) ::usleep(400'000);
        return false;
      };
    };
    std::vector<Fault> watch;
    if (tear) watch.push_back({"write", 0, [&path](const std::string& at, int) { return at == path; }});
    for (const char* call : {"open", "write", "fsync", "ftruncate", "fstat", "close", "unlink"})
      watch.push_back({call, 0, selector(call), true});
    FaultyFileSystem fileSystem(watch);
    DiskState saved;
    std::string reason;
    ::_exit(saveFile(path, bytes, &saved, &reason, fileSystem) ? 0 : 1);
  }
  if (wait) {
    EXPECT_EQ(child.finish(), 3 << 8) << "the save was not cut off";
  }
  return child;
}

// The `n`th call named `name` on `file`.
CallSelector nthCallOn(const std::string& file, const std::string& name, int n) {
  auto seen = std::make_shared<int>(0);
  return [=](const std::string& call, const std::string& path) {
    return call == name && path == file && ++*seen == n;
  };
}

// A file of two names, in two folders, whose save in place through one name was cut off: the save is
// found and offered through either name, a restore through the other name puts the old bytes back and
// takes the copy from beside the first, and a save through the other name that comes after it makes the
// copy's older bytes nothing to offer, through any name. A save killed once its last byte is written
// is complete: nothing is offered.
TEST_F(SavingInPlaceTest, ACutOffSaveIsFoundThroughEveryNameAndNeverRestoredOverALaterOrCompleteSave) {
  const std::string kNewer = linesOf("saved later through the other name", 300);
  struct Case {
    const char* name;
    const char* then;  // "restore" or "save" through the other name, or "look" at both
    bool offered;
  };
  const std::vector<Case> cases = {
      {"cut off half-way, restored through the other name", "restore", true},
      {"cut off half-way, then saved through the other name", "save", true},
      {"killed after the last byte, before its copy went", "look", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("names" + std::to_string(n++));
    std::string otherName;
    const std::string file = makeFile(folder, kOld, &otherName);
    const bool complete = std::string_view(c.then) == "look";
    // Cut off at the second write of the file, the first having written half its bytes (the tear takes
    // that write, which the selector then does not see); or, for a complete save, at the second sync of
    // the file, which follows its cut to the new length.
    saveInChild(file, kLonger, complete ? nthCallOn(file, "fsync", 2) : nthCallOn(file, "write", 1),
                /*tear=*/!complete);
    ASSERT_TRUE(std::filesystem::exists(folder + "/" + kCopyName)) << "the child left no copy";
    if (!complete) {
      ASSERT_NE(readFile(file), kOld);
    }
    EXPECT_EQ(findInterruptedSave(otherName), c.offered) << "through the other name";
    if (complete) {
      EXPECT_EQ(findInterruptedSave(file), false);
      EXPECT_TRUE(readFile(file) == kLonger);
      EXPECT_FALSE(std::filesystem::exists(folder + "/" + kCopyName)) << "the copy of a complete save stayed";
      continue;
    }
    std::string reason;
    std::string expected = kOld;
    if (std::string_view(c.then) == "restore") {
      EXPECT_TRUE(restoreInterruptedSave(otherName, &reason)) << reason;
    } else {
      DiskState saved;
      ASSERT_TRUE(saveFile(otherName, kNewer, &saved, &reason)) << reason;
      expected = kNewer;
    }
    EXPECT_TRUE(readFile(file) == expected);
    EXPECT_TRUE(readFile(otherName) == expected);
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + kCopyName)) << "the older copy stayed";
    EXPECT_FALSE(findInterruptedSave(file));
    EXPECT_FALSE(findInterruptedSave(otherName));
  }
}

// Two saves cut off, through each name in turn: the second one's copy holds the file as it chose to
// save over it, so the first one's older copy goes as the second one's record names its own; only
// the newer is offered, through either name.
TEST_F(SavingInPlaceTest, ASecondCutOffSaveThroughTheOtherNameRetiresTheFirstOnesCopy) {
  const std::string folder = makeFolder("twice");
  std::string otherName;
  const std::string file = makeFile(folder, kOld, &otherName);
  const std::string otherCopy = savingCopyPath(otherName);
  saveInChild(otherName, kLonger, nthCallOn(otherName, "write", 1), /*tear=*/true);
  ASSERT_TRUE(std::filesystem::exists(otherCopy));
  const std::string tornOnce = readFile(file);
  saveInChild(file, kShort + kShort, nthCallOn(file, "write", 1), /*tear=*/true);
  EXPECT_FALSE(std::filesystem::exists(otherCopy)) << "the older copy stayed";
  EXPECT_TRUE(findInterruptedSave(otherName));
  std::string reason;
  EXPECT_TRUE(restoreInterruptedSave(otherName, &reason)) << reason;
  EXPECT_TRUE(readFile(file) == tornOnce);
  EXPECT_FALSE(std::filesystem::exists(folder + "/" + kCopyName));
  EXPECT_FALSE(findInterruptedSave(file));
  EXPECT_FALSE(findInterruptedSave(otherName));
}

// An open while another process saves the file in place is no cut-off save: it waits for the save to
// end and offers nothing; the file then holds the new bytes whole.
TEST_F(SavingInPlaceTest, ASaveStillRunningInAnotherProcessIsWaitedForAndNothingIsOffered) {
  const std::string folder = makeFolder("running");
  std::string otherName;
  const std::string file = makeFile(folder, kOld, &otherName);
  // Torn by its first write, then held up at the next, so that the file holds part of each text for a
  // while, which a copy left by a save cut short would be offered over.
  const ChildSave child = saveInChild(
      file, kLonger, nullptr, /*tear=*/true,
      [&](const std::string& call, const std::string& path) { return call == "write" && path == file; },
      /*wait=*/false);
  const std::string copy = folder + "/" + kCopyName;
  for (int tries = 0; tries < 500 && !std::filesystem::exists(copy); ++tries) ::usleep(2'000);
  ASSERT_TRUE(std::filesystem::exists(copy)) << "the copy never came";
  // Torn as the file is meanwhile, a copy left unlocked would be offered back.
  EXPECT_FALSE(findInterruptedSave(otherName));
  EXPECT_EQ(child.finish(), 0);
  EXPECT_TRUE(readFile(file) == kLonger);
  EXPECT_FALSE(std::filesystem::exists(copy));
}

}  // namespace
}  // namespace trellwick
