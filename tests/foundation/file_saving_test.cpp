// Saving a file, with each fault of the file system injected where it happens: whatever fails, the
// file keeps its bytes, no temporary file or copy is left beside it, no descriptor stays open, and the
// reason is the system's text. What succeeds despite a fault writes every byte and keeps what the file had:
// its other hard links, its mode with the special bits, its extended attributes. The permission tests
// of tests/trust cover a real folder without write permission.

#include "platform/foundation/file_saving.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/foundation/faulty_file_system.h"
#include "tests/foundation/saving_fixture.h"

namespace trellwick {
namespace {

using namespace testing;

// For the calls on one extended attribute, which the fake selects by the attribute's name.
FaultyFileSystem::Selector attributeNamed(std::string name) {
  // The name is moved into the closure, so the selector stays valid after this function's argument
  // is gone. The second argument, which the path selectors take as open flags, is ignored here.
  return [name = std::move(name)](const std::string& attribute, int) { return attribute == name; };
}

using Attributes = std::map<std::string, std::string>;

// The extended attributes of `path` that the tests set (user.trellwick.*) and its access control
// list, by name; not those the system gives every file (security labels).
Attributes attributesOf(const std::string& path) {
  Attributes attributes;
  // Linux limits both the list of names and one value to 64 KiB, so these buffers hold the largest
  // either call can return, and no first call to ask for the size is needed.
  std::string names(65536, '\0');
  const ssize_t length = ::llistxattr(path.c_str(), names.data(), names.size());
  // An error and a file without attributes both end here with an empty map.
  if (length <= 0) return attributes;
  names.resize(static_cast<std::size_t>(length));
  // The list is the names one after another, each ended by a zero byte. With "user.trellwick.a"
  // and "user.trellwick.b" the first end is at 16, so the next name starts at 17; its end is at
  // 33, and 34 is the size, which stops the loop. The last name must have its zero byte too:
  // without it, find would give npos, and npos + 1 wraps to 0 and starts over.
  for (std::size_t start = 0; start < names.size(); start = names.find('\0', start) + 1) {
    const std::string name = names.c_str() + start;
    // rfind with position 0 can match just at the start, so this is a test for a prefix. A name
    // that has neither prefix is skipped.
    if (name.rfind("user.trellwick.", 0) != 0 && name.rfind("system.posix_acl", 0) != 0) continue;
    std::string value(65536, '\0');
    const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    // A failed read gives -1, which becomes length 0: the attribute then stays in the map with an
    // empty value instead of vanishing, just as one that is really empty does.
    value.resize(static_cast<std::size_t>(std::max<ssize_t>(0, size)));
    attributes[name] = value;
  }
  return attributes;
}

// Sets every attribute of `attributes` on `path`; 0 or the error of the first that fails.
int setAttributes(const std::string& path, const Attributes& attributes) {
  // Flags of 0 create the attribute or replace it. The attributes set before a failing one stay
  // set, and an empty map gives 0.
  for (const auto& [name, value] : attributes)
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) return errno;
  return 0;
}

// Rewrites `path` in place with `bytes` of the same length and puts its modification time back, as a
// program that hides its change would.
void rewriteHidingTheChange(const std::string& path, const std::string& bytes) {
  // Taken before the file is opened, as the write below moves the modification time that has to be
  // put back.
  const struct stat before = lstatOf(path);
  // The file is opened without truncation, so a shorter text would leave the old tail and a longer
  // one would grow the file; either way the size could give the change away. A failing ASSERT here
  // returns from this helper alone, and the calling test goes on.
  ASSERT_EQ(static_cast<off_t>(bytes.size()), before.st_size);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
  // Checked after the close, because a failing ASSERT returns at once and would leave the
  // descriptor open.
  ASSERT_EQ(written, static_cast<ssize_t>(bytes.size()));
  // Setting the times back itself moves the status-change time to now, and no call sets that one
  // back. It is the trace that remains for the caller's test to find.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const struct stat after = lstatOf(path);
  // Seconds and nanoseconds are both compared: a time restored just to the second would still
  // differ, and the caller's case would pass because of the modification time instead of the
  // status-change time.
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  ASSERT_EQ(after.st_ino, before.st_ino);
}

// Each case gets its own folder and its own fake file system, runs one save that must fail, and
// then looks at the real disk. The file must have its old bytes, inode and mode, which together
// show that it was neither rewritten nor replaced by an equal copy.
TEST_F(FileSavingTest, AFailedSaveKeepsTheFileLeavesNothingBehindAndGivesTheSystemsReason) {
  struct Case {
    const char* name;
    // Two faults on the same call strike one after the other: with {"write", 0} and {"write",
    // ENOSPC} the first write is cut short and the next one finds no space.
    std::vector<Fault> faults;
    int error;  // the reason is strerror(error); 0 for the file that may not be written
    bool exists = true;
    // The fake reports this limit to the save; the process's real limit stays as it is. The cases
    // that use it inject no EFBIG: a limit one byte below the length of kNew has to be enough for
    // the save to refuse.
    rlim_t reportedFileSizeLimit = RLIM_INFINITY;
    bool hardLinked = false;
  };
  // A save goes in place for one of two reasons, and the cases cover both: the folder denies a new
  // file (kFolderDenies), or the file has a second hard link, which a rename would cut off from
  // the new bytes. Running out of space while creating the new file is no such reason, so that
  // case must fail with ENOSPC and not try in place.
  const std::vector<Case> cases = {
      {"no space while writing", {{"write", ENOSPC}}, ENOSPC},
      {"file too large while writing", {{"write", EFBIG}}, EFBIG},
      {"a short write, then no space", {{"write", 0}, {"write", ENOSPC}}, ENOSPC},
      {"no space when syncing", {{"fsync", ENOSPC, isTemporary}}, ENOSPC},
      {"an error that only closing reports", {{"close", EIO, isTemporary}}, EIO},
      {"keeping the permissions fails", {{"fchmod", EIO}}, EIO},
      {"no space to name the new file", {{"linkat", ENOSPC}}, ENOSPC},
      {"renaming over the file fails", {{"rename", EBUSY}}, EBUSY},
      {"creating the new file fails: no fallback in place", {{"open", ENOSPC, isTemporary}}, ENOSPC},
      {"no unnamed files, then no space writing the named one",
       {{"open", EOPNOTSUPP, isUnnamedTemporary}, {"write", ENOSPC}},
       ENOSPC},
      {"no unnamed files, then renaming the named one fails",
       {{"open", EOPNOTSUPP, isUnnamedTemporary}, {"rename", EBUSY}},
       EBUSY},
      {"the file may not be written", {{"faccessat", EACCES}}, 0},
      {"the link cannot be read", {{"lstat", EACCES}}, EACCES},
      {"in place: past the file size limit", {kFolderDenies}, EFBIG, true, kNew.size() - 1},
      {"in place: no room on the disk", {kFolderDenies, {"fallocate", ENOSPC}}, ENOSPC},
      {"in place: opening the file is denied", {kFolderDenies, {"open", EACCES, isTheFile}}, EACCES},
      {"hard-linked: no room on the disk", {{"fallocate", ENOSPC}}, ENOSPC, true, RLIM_INFINITY, true},
      {"hard-linked: past the file size limit", {}, EFBIG, true, kNew.size() - 1, true},
      {"hard-linked: opening the file is denied",
       {{"open", EACCES, isTheFile}},
       EACCES,
       true,
       RLIM_INFINITY,
       true},
      // Without special bits to drop there is nothing to fall back to.
      {"the permission bits may not be set", {{"fchmod", EPERM}}, EPERM},
      {"the attributes cannot be listed", {{"llistxattr", EIO}}, EIO},
      {"a new file: the folder denies it", {kFolderDenies}, EACCES, false},
      {"a new file: no space while writing", {{"write", ENOSPC}}, ENOSPC, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    const std::string file = c.exists ? makeOriginal(folder) : folder + "/settings.vmx";
    // The second name must lie where entries(folder) does not list it, since the check below
    // expects settings.vmx alone for the hard-linked cases too.
    const std::string otherName = c.hardLinked ? linkTo(file, folder) : "";
    // For a case without a file, 0 is a mere filler; the inode is compared just where the file
    // existed.
    const ino_t inode = c.exists ? lstatOf(file).st_ino : 0;
    FaultyFileSystem fileSystem(c.faults);
    if (c.reportedFileSizeLimit != RLIM_INFINITY) fileSystem.reportFileSizeLimit(c.reportedFileSizeLimit);

    DiskState saved;
    std::string reason;
    EXPECT_FALSE(saveFile(file, kNew, &saved, &reason, fileSystem));
    if (c.hardLinked) {
      // Both names must still lead to one inode with a link count of 2. Equal bytes alone would
      // also be found if the save had split them into two files.
      EXPECT_EQ(readFile(otherName), kOriginal);
      EXPECT_EQ(lstatOf(otherName).st_ino, inode);
      EXPECT_EQ(lstatOf(file).st_nlink, 2u);
    }

    // The unwritable file is the one case with error 0: its reason is a sentence of the save's own
    // that names the path, where the others give the system's text unchanged.
    EXPECT_EQ(reason, c.error ? std::strerror(c.error) : "Existing file " + file + " is not writable");
    // Without this check a case could pass on a failure that came from somewhere else, with its
    // own fault still waiting.
    EXPECT_EQ(fileSystem.faultsNotStruck(), Names{}) << "the case did not test what it names";
    EXPECT_EQ(fileSystem.openDescriptors(), 0u);
    // A save in place that touched the file on its way tells what it left, so that the next save
    // does not take its own change for another program's.
    EXPECT_TRUE(saved == DiskState{} || saved == diskStateOf(file)) << "nothing was saved";
    if (c.exists) {
      EXPECT_EQ(entries(folder), Names{"settings.vmx"}) << "a temporary file was left";
      EXPECT_EQ(readFile(file), kOriginal);
      EXPECT_EQ(lstatOf(file).st_ino, inode);
      EXPECT_EQ(lstatOf(file).st_mode & 07777, 0640u);
    } else {
      // Where there was no file, the failed save must leave the folder empty: neither a temporary
      // file nor a first part of the new one under the final name.
      EXPECT_EQ(entries(folder), Names{});
    }
  }
}

// The counterpart of the test above: the same kinds of fault where the save has a way round them.
// Besides the bytes, each case states which way the save must take, so a change that quietly turns
// a replacement into a write in place, or the reverse, fails here.
TEST_F(FileSavingTest, ASaveDespiteAFaultWritesEveryByteAndKeepsThePermissions) {
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    std::string bytes;
    // Compared with whether the inode stayed the same. The old file and its replacement exist side
    // by side until the rename, so a replacement cannot have the old number by chance.
    bool inPlace;
    rlim_t reportedFileSizeLimit = RLIM_INFINITY;
    bool hardLinked = false;
  };
  // EISDIR stands for a kernel without unnamed files: it takes the open for one of a folder to
  // write to. The limit of exactly kNew.size() is the other side of the border from the failing
  // cases, which use one byte less. The shorter and the empty text in place show that the file is
  // also cut to its new length. A folder that cannot be synced does not turn the save into a
  // failure.
  const std::vector<Case> cases = {
      {"no fault", {}, kNew, false},
      {"a shorter text", {}, kShorter, false},
      {"an empty text", {}, "", false},
      {"a short write", {{"write", 0}}, kNew, false},
      {"three short writes", {{"write", 0}, {"write", 0}, {"write", 0}}, kNew, false},
      {"an interrupted write", {{"write", EINTR}}, kNew, false},
      {"no unnamed files on this file system", {{"open", EOPNOTSUPP, isUnnamedTemporary}}, kNew, false},
      {"no unnamed files in this kernel", {{"open", EISDIR, isUnnamedTemporary}}, kNew, false},
      {"the first name for the new file taken", {{"linkat", EEXIST}}, kNew, false},
      {"the first name for the named file taken",
       {{"open", EOPNOTSUPP, isUnnamedTemporary}, {"open", EEXIST, isTemporary}},
       kNew,
       false},
      {"the folder cannot be synced", {{"open", EACCES, isAFolder}}, kNew, false},
      {"in place: a longer text", {kFolderDenies}, kNew, true},
      {"in place: a shorter text", {kFolderDenies}, kShorter, true},
      {"in place: an empty text", {kFolderDenies}, "", true},
      {"in place: a short write", {kFolderDenies, {"write", 0}}, kNew, true},
      {"in place: room cannot be reserved here", {kFolderDenies, {"fallocate", EOPNOTSUPP}}, kNew, true},
      {"in place: no reserving in this kernel", {kFolderDenies, {"fallocate", ENOSYS}}, kNew, true},
      {"in place: the folder forbids with EPERM", {{"open", EPERM, isTemporary}}, kNew, true},
      {"in place: the text just fits the file size limit", {kFolderDenies}, kNew, true, kNew.size()},
      {"hard-linked: a longer text", {}, kNew, true, RLIM_INFINITY, true},
      {"hard-linked: a shorter text", {}, kShorter, true, RLIM_INFINITY, true},
      {"hard-linked: a short write", {{"write", 0}}, kNew, true, RLIM_INFINITY, true},
      {"hard-linked: room cannot be reserved here",
       {{"fallocate", EOPNOTSUPP}},
       kNew,
       true,
       RLIM_INFINITY,
       true},
      {"hard-linked: the text just fits the file size limit", {}, kNew, true, kNew.size(), true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    const std::string file = makeOriginal(folder);
    const std::string otherName = c.hardLinked ? linkTo(file, folder) : "";
    const ino_t inode = lstatOf(file).st_ino;
    FaultyFileSystem fileSystem(c.faults);
    if (c.reportedFileSizeLimit != RLIM_INFINITY) fileSystem.reportFileSizeLimit(c.reportedFileSizeLimit);

    DiskState saved;
    std::string reason;
    EXPECT_TRUE(saveFile(file, c.bytes, &saved, &reason, fileSystem)) << reason;
    if (c.hardLinked) {
      // The bytes must be visible through the other name as well, on the same inode. This is the
      // whole reason for writing a hard-linked file in place.
      EXPECT_TRUE(readFile(otherName) == c.bytes) << "the other name kept " << readFile(otherName);
      EXPECT_EQ(lstatOf(otherName).st_ino, inode);
      EXPECT_EQ(lstatOf(file).st_nlink, 2u);
    }

    EXPECT_EQ(fileSystem.faultsNotStruck(), Names{}) << "the case did not test what it names";
    EXPECT_EQ(fileSystem.openDescriptors(), 0u);
    EXPECT_TRUE(readFile(file) == c.bytes) << readFile(file);
    EXPECT_EQ(entries(folder), Names{"settings.vmx"});
    EXPECT_EQ(lstatOf(file).st_mode & 07777, 0640u);
    EXPECT_EQ(lstatOf(file).st_ino == inode, c.inPlace) << "written in place or replaced, not as expected";
    // Taken from the disk after the save has finished, so a state recorded too early, before the
    // last change to mode, attributes or name, would differ here.
    EXPECT_EQ(saved, diskStateOf(file)) << "the state recorded is not the file's";
  }
}

// A long save tells how far it has written after every piece, up to all it writes: the new bytes, and
// before them the hidden copy of the old ones where it is written in place.
TEST_F(FileSavingTest, ProgressFollowsEveryPieceWrittenUpToAllTheSaveWrites) {
  // Two full pieces and a rest of 1000 bytes, so writing it takes three pieces.
  const std::string large(2 * kSavePiece + 1000, 'n');
  // One full piece and 7 bytes, so copying it takes two. In the hard-linked case the calls then
  // tell kSavePiece, kSavePiece + 7, 2 * kSavePiece + 7, 3 * kSavePiece + 7 and at last 3 *
  // kSavePiece + 1007, which is the total: five calls.
  const std::string largeOriginal(kSavePiece + 7, 'o');
  struct Case {
    const char* name;
    std::string original;  // empty: no file before
    std::vector<Fault> faults;
    bool hardLinked;
    // Counts the bytes of the hidden copy as well where one is made. Where the folder denies the
    // copy, the total is the new text alone, though the file is written in place there too.
    std::uint64_t total;
    std::size_t calls;
  };
  const Case cases[] = {
      {"a new file", "", {}, false, large.size(), 3},
      {"replacing a file", kOriginal, {}, false, large.size(), 3},
      {"after a short write the pieces still reach the end",
       kOriginal,
       {{"write", 0}},
       false,
       large.size(),
       3},
      {"in place where no copy can be made", kOriginal, {kFolderDenies}, false, large.size(), 3},
      {"hard-linked: the copy first", largeOriginal, {}, true, largeOriginal.size() + large.size(), 5},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    const std::string file = folder + "/settings.vmx";
    if (!c.original.empty()) writeFile(file, c.original);
    if (c.hardLinked) linkTo(file, folder);
    FaultyFileSystem fileSystem(c.faults);
    std::vector<std::uint64_t> told;
    std::uint64_t totalTold = 0;
    // Records each amount told, and of the totals just the last one. Both variables are captured
    // by reference, so they have to outlive the save, as they do here.
    const SaveProgress progress = [&](std::uint64_t done, std::uint64_t total) {
      told.push_back(done);
      totalTold = total;
    };

    DiskState saved;
    std::string reason;
    ASSERT_TRUE(saveFile(file, large, &saved, &reason, progress, fileSystem)) << reason;
    EXPECT_TRUE(readFile(file) == large);
    EXPECT_EQ(fileSystem.faultsNotStruck(), Names{}) << "the case did not test what it names";
    EXPECT_EQ(totalTold, c.total);
    // An ASSERT, because back() on an empty vector below would be undefined.
    ASSERT_EQ(told.size(), c.calls);
    EXPECT_EQ(told.back(), c.total);
    // Each call must tell more than the one before, the first more than 0, and no step may exceed
    // one piece. A repeated amount, a step backwards or a skipped piece therefore fails with the
    // number of its call.
    for (std::size_t i = 0; i < told.size(); ++i) {
      const std::uint64_t before = i == 0 ? 0 : told[i - 1];
      EXPECT_GT(told[i], before) << "call " << i;
      EXPECT_LE(told[i] - before, kSavePiece) << "call " << i;
    }
  }
}

// No faults are injected here: the errors come from real paths. All cases share one folder, so a
// listing taken before the first save serves to show that none of them created anything.
TEST_F(FileSavingTest, PathsThatCannotBeWrittenFailWithTheReasonAndCreateNothing) {
  const std::string folder = makeFolder("paths");
  const std::string file = makeOriginal(folder);
  ASSERT_EQ(::mkdir((folder + "/a folder").c_str(), 0755), 0);
  // Two links that point to each other: following either runs round until the system gives up with
  // ELOOP.
  ASSERT_EQ(::symlink("loop-b", (folder + "/loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (folder + "/loop-b").c_str()), 0);
  // Must come after the folder and the links are made, or they would count as left behind.
  const Names before = entries(folder);
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  const std::vector<Case> cases = {
      {"a folder", folder + "/a folder", EISDIR},
      {"inside a file", file + "/inside.vmx", ENOTDIR},
      {"in a folder that does not exist", folder + "/missing/settings.vmx", ENOENT},
      {"a loop of symbolic links", folder + "/loop-a", ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFileSystem fileSystem;
    DiskState saved;
    std::string reason;
    EXPECT_FALSE(saveFile(c.path, kNew, &saved, &reason, fileSystem));
    EXPECT_EQ(reason, std::strerror(c.error));
    EXPECT_EQ(fileSystem.openDescriptors(), 0u);
    EXPECT_EQ(entries(folder), before);
    // Looked into separately, since a temporary file made inside the target folder would not show
    // in the listing of its parent.
    EXPECT_EQ(entries(folder + "/a folder"), Names{});
    EXPECT_EQ(readFile(file), kOriginal);
  }
}

// The file at the end of the links must be written or replaced in its own folder. A rename onto
// the path as given would put a plain file in the place of the link.
TEST_F(FileSavingTest, ASymbolicLinkStaysALinkAndTheFileItLeadsToGetsTheBytes) {
  struct Case {
    const char* name;
    // A leading '@' stands for the case's folder, whose path is not known when the table is built:
    // "@/real/target.vmx" becomes the folder's path followed by "/real/target.vmx".
    std::vector<std::pair<std::string, std::string>> links;  // name in the folder, what it points to
    bool targetExists;
  };
  const std::vector<Case> cases = {
      {"a relative link into a subfolder", {{"link.vmx", "real/target.vmx"}}, true},
      {"an absolute link", {{"link.vmx", "@/real/target.vmx"}}, true},
      {"a link to a link", {{"link.vmx", "middle.vmx"}, {"middle.vmx", "real/target.vmx"}}, true},
      {"a link to a file not made yet", {{"link.vmx", "real/target.vmx"}}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    // The line above has already counted n up, so n - 1 is the number of this case.
    makeFolder("case" + std::to_string(n - 1) + "/real");
    const std::string target = folder + "/real/target.vmx";
    if (c.targetExists) {
      writeFile(target, kOriginal);
      // Mode 0604 gives others more than the group, which 0666 less a usual umask does not. If it
      // is there after the save, it was carried over from the old target.
      ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    }
    Names names{"real"};
    // The pair is copied, not referenced, because '@' is replaced in the copy while the table
    // stays const.
    for (auto [name, pointsTo] : c.links) {
      if (pointsTo.front() == '@') pointsTo = folder + pointsTo.substr(1);
      ASSERT_EQ(::symlink(pointsTo.c_str(), (folder + "/" + name).c_str()), 0);
      names.push_back(name);
    }
    // The listing is compared in sorted order, while the names were collected with "real" first:
    // for the link to a link they become link.vmx, middle.vmx, real.
    std::sort(names.begin(), names.end());

    FaultyFileSystem fileSystem;
    DiskState saved;
    std::string reason;
    const std::string link = folder + "/link.vmx";
    ASSERT_TRUE(saveFile(link, kNew, &saved, &reason, fileSystem)) << reason;

    EXPECT_EQ(entries(folder), names) << "a link was replaced, or a temporary file left";
    for (const auto& [name, pointsTo] : c.links) {
      EXPECT_TRUE(S_ISLNK(lstatOf(folder + "/" + name).st_mode)) << name;
      std::string now(256, '\0');
      // readlink adds no zero byte and returns the length, so the buffer is cut to that. A failure
      // gives an empty string, which matches none of the targets.
      now.resize(static_cast<std::size_t>(
          std::max<ssize_t>(0, ::readlink((folder + "/" + name).c_str(), now.data(), now.size()))));
      EXPECT_EQ(now, pointsTo.front() == '@' ? folder + pointsTo.substr(1) : pointsTo) << name;
    }
    EXPECT_EQ(readFile(target), kNew);
    EXPECT_EQ(entries(folder + "/real"), Names{"target.vmx"});
    // The umask can be read just by setting it, so it is set to 0 for a moment and put back at
    // once.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    // A target that existed keeps its mode; one made by the save gets the default, for example
    // 0644 with a umask of 022.
    EXPECT_EQ(lstatOf(target).st_mode & 07777, c.targetExists ? 0604u : 0666u & ~umask);
    EXPECT_EQ(saved, diskStateOf(link));
  }
}

TEST_F(FileSavingTest, ANewFileGetsTheDefaultPermissionsLessTheUmask) {
  const std::string folder = makeFolder("new");
  int n = 0;
  for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}, mode_t{0}}) {
    // The trace shows the mask in decimal: 022 appears as 18.
    SCOPED_TRACE("umask " + std::to_string(mask));
    const std::string file = folder + "/new" + std::to_string(n++) + ".vmx";
    // The umask belongs to the whole process. It is changed just around the save and put back
    // before the ASSERT below, which could leave the test early and pass the mask on to later
    // ones.
    const mode_t old = ::umask(mask);
    FaultyFileSystem fileSystem;
    DiskState saved;
    std::string reason;
    const bool ok = saveFile(file, kNew, &saved, &reason, fileSystem);
    ::umask(old);
    ASSERT_TRUE(ok) << reason;
    EXPECT_EQ(readFile(file), kNew);
    // The masks 022, 027, 077 and 0 give 0644, 0640, 0600 and 0666.
    EXPECT_EQ(lstatOf(file).st_mode & 07777, 0666u & ~mask);
  }
}

// Root may give a file to anyone; another user gives back what the system lets them.
TEST_F(FileSavingTest, TheNewFileGetsTheOldOwnerAndGroupWherePermittedAndTheSaveGoesOnWhereNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a file of another owner needs root";
  // Ids that differ from root's, so that a file still owned by the saving process can be told from
  // one given back.
  constexpr uid_t kOwner = 4242;
  constexpr gid_t kGroup = 4243;
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    uid_t owner;
    gid_t group;
  };
  // The faults strike in turn. One EPERM refuses owner and group together, and a second fchown for
  // the group alone must still go through; two EPERM refuse that as well, and the file keeps the
  // ids of the process. In none of these cases may the save fail.
  const std::vector<Case> cases = {
      {"owner and group given back", {}, kOwner, kGroup},
      {"only the group may be given back", {{"fchown", EPERM}}, ::geteuid(), kGroup},
      {"neither may be given back", {{"fchown", EPERM}, {"fchown", EPERM}}, ::geteuid(), ::getegid()},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    const std::string file = makeOriginal(folder);
    ASSERT_EQ(::chown(file.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    FaultyFileSystem fileSystem(c.faults);
    DiskState saved;
    std::string reason;
    EXPECT_TRUE(saveFile(file, kNew, &saved, &reason, fileSystem)) << reason;
    EXPECT_EQ(fileSystem.faultsNotStruck(), Names{});
    EXPECT_EQ(readFile(file), kNew);
    const struct stat info = lstatOf(file);
    EXPECT_EQ(info.st_uid, c.owner);
    EXPECT_EQ(info.st_gid, c.group);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
}

// Each case saves, checks that the recorded state matches the disk, lets the other program act,
// and compares again. The table thus fixes what the state has to notice, and also what it must
// not.
TEST_F(FileSavingTest, TheStateRecordedAtTheSaveChangesWithAnyOtherWriteReplacementOrDeletion) {
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> otherProgram;
    bool sameState;
  };
  // Reading may move the file's access time, so the second case fails if that time ever becomes
  // part of the comparison.
  const std::vector<Case> cases = {
      {"nothing happened", [](const std::string&) {}, true},
      {"read by another program", [](const std::string& file) { readFile(file); }, true},
      {"written again", [](const std::string& file) { writeFile(file, kOriginal); }, false},
      {"only its modification time changed",
       [](const std::string& file) {
         // UTIME_OMIT leaves the access time alone; bytes, size and inode do not change either.
         const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
       false},
      // Same size and modification time: only the inode tells.
      {"replaced keeping its size and modification time",
       [](const std::string& file) {
         std::string same = kNew;
         // One byte is exchanged, so the length stays that of kNew.
         same[same.size() - 3] = 'X';
         const struct stat before = lstatOf(file);
         // Written under another name while the first file still exists, so the two cannot share
         // an inode number. The rename below then brings the new inode to the old path and leaves
         // the modification time as it was set.
         writeFile(file + ".other", same);
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, (file + ".other").c_str(), times, 0), 0);
         ASSERT_EQ(::rename((file + ".other").c_str(), file.c_str()), 0);
       },
       false},
      // Same inode, size and modification time: only the status-change time tells.
      {"rewritten in place keeping its size, its modification time put back",
       [](const std::string& file) {
         std::string same = kNew;
         same[same.size() - 3] = 'X';
         rewriteHidingTheChange(file, same);
       },
       false},
      {"deleted", [](const std::string& file) { ASSERT_EQ(::unlink(file.c_str()), 0); }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = makeOriginal(makeFolder("case" + std::to_string(n++)));
    DiskState saved;
    std::string reason;
    ASSERT_TRUE(saveFile(file, kNew, &saved, &reason)) << reason;
    EXPECT_TRUE(saved.exists);
    // An ASSERT, since after a mismatch here the comparison below would say nothing about the
    // other program.
    ASSERT_EQ(saved, diskStateOf(file)) << "the save's own write must not count as a change";

    c.otherProgram(file);
    EXPECT_EQ(diskStateOf(file) == saved, c.sameState);
  }
}

// Checks the mode with all twelve bits (07777), so a lost special bit shows as well as a changed
// permission.
TEST_F(FileSavingTest, TheNewFileKeepsTheSpecialModeBitsOrWhereTheyAreRefusedThePermissionBits) {
  struct Case {
    const char* name;
    mode_t mode;
    std::vector<Fault> faults;
    mode_t expected;
    bool hardLinked = false;
  };
  // A single EPERM strikes the first fchmod, the one with the special bits; the save must then try
  // again with the permission bits alone, so 04755 ends as 0755 and 02640 as 0640. With a mode of
  // 0640 there would be nothing to leave out, and the same fault fails the save, as the first test
  // checks.
  const std::vector<Case> cases = {
      {"set-group-ID", 02640, {}, 02640},
      {"set-user-ID, executable", 04755, {}, 04755},
      {"sticky, every permission", 01777, {}, 01777},
      {"set-user-ID and set-group-ID, group-executable", 06750, {}, 06750},
      {"set-group-ID, hard-linked and written in place", 02640, {}, 02640, true},
      {"set-user-ID refused", 04755, {{"fchmod", EPERM}}, 0755},
      {"set-group-ID refused", 02640, {{"fchmod", EPERM}}, 0640},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    const std::string file = makeOriginal(folder);
    if (c.hardLinked) linkTo(file, folder);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    // The system may drop the set-group-ID bit without an error when the process is not in the
    // file's group. The case would then start from another mode than it names.
    ASSERT_EQ(lstatOf(file).st_mode & 07777, c.mode) << "the test's own chmod was not kept";
    FaultyFileSystem fileSystem(c.faults);

    DiskState saved;
    std::string reason;
    EXPECT_TRUE(saveFile(file, kNew, &saved, &reason, fileSystem)) << reason;

    EXPECT_EQ(fileSystem.faultsNotStruck(), Names{});
    EXPECT_EQ(readFile(file), kNew);
    EXPECT_EQ(lstatOf(file).st_mode & 07777, c.expected);
    EXPECT_EQ(entries(folder), Names{"settings.vmx"});
    EXPECT_EQ(saved, diskStateOf(file)) << "the state recorded is not the file's";
  }
}

TEST_F(FileSavingTest, TheNewFileGetsTheExtendedAttributesItCanHoldAndAFaultInCopyingOneFailsTheSave) {
  // The empty value checks that an attribute without content is still copied and not taken for a
  // missing one; the long one checks that more than a few bytes come across.
  const Attributes original = {
      {"user.trellwick.a", "one"},
      {"user.trellwick.b", "two"},
      {"user.trellwick.empty", ""},
      {"user.trellwick.long", std::string(3000, 'v')},
  };
  {
    // Tried once on a file of its own, so that a file system without user attributes skips the
    // test instead of failing each case. Another error does not skip: the cases set the attributes
    // again and report it.
    const std::string probe = makeOriginal(makeFolder("probe"));
    if (setAttributes(probe, original) == EOPNOTSUPP)
      GTEST_SKIP() << "the file system of " << base << " keeps no user.* extended attributes";
  }
  Attributes withoutB = original;
  withoutB.erase("user.trellwick.b");
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    int error;  // 0: the save succeeds and the file has `kept`
    Attributes kept;
    bool hardLinked = false;
  };
  // The errors fall into two groups. Those that concern one attribute alone (EOPNOTSUPP, EPERM,
  // EACCES, ENODATA) leave out user.trellwick.b and the save succeeds with the other three. ENOSPC
  // and EIO fail the save, and the old file then still has all four. When listing itself gives
  // EOPNOTSUPP, the save succeeds and the new file has none.
  const std::vector<Case> cases = {
      {"all copied", {}, 0, original},
      {"hard-linked: written in place, all kept", {}, 0, original, true},
      {"one the file system cannot hold is left out",
       {{"fsetxattr", EOPNOTSUPP, attributeNamed("user.trellwick.b")}},
       0,
       withoutB},
      {"one the process may not set is left out",
       {{"fsetxattr", EPERM, attributeNamed("user.trellwick.b")}},
       0,
       withoutB},
      {"one the process may not read is left out",
       {{"lgetxattr", EACCES, attributeNamed("user.trellwick.b")}},
       0,
       withoutB},
      {"one removed since they were listed",
       {{"lgetxattr", ENODATA, attributeNamed("user.trellwick.b")}},
       0,
       withoutB},
      {"the file system keeps none", {{"llistxattr", EOPNOTSUPP}}, 0, {}},
      {"no room for one", {{"fsetxattr", ENOSPC, attributeNamed("user.trellwick.long")}}, ENOSPC, original},
      {"reading one fails", {{"lgetxattr", EIO, attributeNamed("user.trellwick.a")}}, EIO, original},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder("case" + std::to_string(n++));
    const std::string file = makeOriginal(folder);
    if (c.hardLinked) linkTo(file, folder);
    ASSERT_EQ(setAttributes(file, original), 0) << std::strerror(errno);
    const ino_t inode = lstatOf(file).st_ino;
    FaultyFileSystem fileSystem(c.faults);

    DiskState saved;
    std::string reason;
    const bool ok = saveFile(file, kNew, &saved, &reason, fileSystem);

    EXPECT_EQ(fileSystem.faultsNotStruck(), Names{}) << "the case did not test what it names";
    EXPECT_EQ(fileSystem.openDescriptors(), 0u);
    EXPECT_EQ(entries(folder), Names{"settings.vmx"}) << "a temporary file was left";
    // Read straight from the system and not through the fake, so the faults cannot colour what is
    // found.
    EXPECT_EQ(attributesOf(file), c.kept);
    if (c.error == 0) {
      EXPECT_TRUE(ok) << reason;
      EXPECT_EQ(readFile(file), kNew);
      // The hard-linked file keeps its inode and therefore its attributes; the others are new
      // files, whose attributes had to be copied.
      EXPECT_EQ(lstatOf(file).st_ino == inode, c.hardLinked);
      EXPECT_EQ(saved, diskStateOf(file)) << "the state recorded is not the file's";
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(reason, std::strerror(c.error));
      EXPECT_EQ(readFile(file), kOriginal);
      EXPECT_EQ(lstatOf(file).st_ino, inode);
    }
  }
}

// An access control list is the attribute system.posix_acl_access, in the kernel's form: a version,
// then entries of tag, permissions and id, sorted by tag, all little-endian.
std::string accessControlList(uid_t namedUser) {
  std::string bytes;
  // Appends the low `size` bytes of the value, lowest first. The id 4242 is 0x1092, so in four
  // bytes it becomes 92 10 00 00.
  const auto put = [&bytes](unsigned value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  // Fills the id field of the entries that name no particular user.
  constexpr unsigned kUndefined = 0xffffffff;
  // The version takes four bytes and each of the five entries eight (2 + 2 + 4), which makes 44
  // bytes in all.
  put(2, 4);
  // The order must stay sorted by tag. Owner 6, mask 4 and others 0 correspond to the mode 0640
  // that the test expects after the save. An entry for a named user requires the mask entry.
  const unsigned entries[][3] = {
      {0x01, 6, kUndefined},  // the owner: read and write
      {0x02, 4, namedUser},   // one more user: read
      {0x04, 4, kUndefined},  // the group: read
      {0x10, 4, kUndefined},  // the mask: read, as the mode's group bits say
      {0x20, 0, kUndefined},  // others: nothing
  };
  for (const auto& entry : entries) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
  }
  return bytes;
}

TEST_F(FileSavingTest, TheNewFileGetsTheAccessControlListAndTheMode) {
  const std::string folder = makeFolder("acl");
  const std::string file = makeOriginal(folder);
  const Attributes acl = {{"system.posix_acl_access", accessControlList(4242)}};
  if (const int error = setAttributes(file, acl); error == EOPNOTSUPP)
    GTEST_SKIP() << "the file system of " << base << " keeps no access control lists";
  else
    ASSERT_EQ(error, 0) << std::strerror(error);
  // The comparison after the save is byte for byte, so the bytes built here must be exactly those
  // the kernel returns. Otherwise the later check would fail without any fault of the save.
  ASSERT_EQ(attributesOf(file), acl) << "the kernel reads the list back in another form";

  DiskState saved;
  std::string reason;
  ASSERT_TRUE(saveFile(file, kNew, &saved, &reason)) << reason;
  EXPECT_EQ(readFile(file), kNew);
  // List and mode are checked together because they are tied: setting the list changes the mode's
  // permission bits, and changing the mode changes the list's mask.
  EXPECT_EQ(attributesOf(file), acl);
  EXPECT_EQ(lstatOf(file).st_mode & 07777, 0640u);
  EXPECT_EQ(saved, diskStateOf(file));
}

// Without SIGXFSZ ignored, the write past the limit would end this test's process.
TEST_F(FileSavingTest, PassingTheFileSizeLimitFailsTheSaveInsteadOfEndingTheProcess) {
  const std::string folder = makeFolder("limit");
  const std::string file = makeOriginal(folder);
  struct sigaction byDefault {};
  // Set explicitly, because the process may have inherited SIGXFSZ as ignored, and the test would
  // then pass without the save doing anything about the signal.
  byDefault.sa_handler = SIG_DFL;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGXFSZ, &byDefault, &before), 0);
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Starts from the old limits so that the hard limit stays. A process without privileges may
  // raise its soft limit again up to the hard one, but could not undo a lowered hard limit.
  struct rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  DiskState saved;
  std::string reason;
  // The result is kept and judged later: the limit holds for the whole process, so it is lifted
  // before anything else writes to a file.
  const bool ok = saveFile(file, kNew, &saved, &reason);
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The next call does two things at once: it puts back the handling from before the test and
  // stores in `after` what the save had left, which must be the default set above.
  struct sigaction after {};
  ::sigaction(SIGXFSZ, &before, &after);

  EXPECT_FALSE(ok);
  EXPECT_EQ(reason, "File too large");
  EXPECT_EQ(readFile(file), kOriginal);
  EXPECT_EQ(entries(folder), Names{"settings.vmx"});
  EXPECT_EQ(after.sa_handler, SIG_DFL) << "the signal's handling was not given back";
}

// A node that is no regular file, made in the test's folder: a named pipe, a socket, or a device of
// its own (the null device's numbers), which only a process that may make devices can make. False
// when it cannot be made here.
bool makeNode(const std::string& kind, const std::string& path) {
  // When one of these calls fails, errno tells the caller why.
  if (kind == "a named pipe") return ::mkfifo(path.c_str(), 0644) == 0;
  if (kind == "a device") return ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must fit with its closing zero byte, which strcpy copies too; hence >= and not >.
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  // It is bind that makes the socket's node in the file system; nothing has to listen on it.
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);  // the socket's node stays
  return bound;
}

// Only a regular file is saved over. A device, a named pipe (with one name or two, which a save in place
// would open and read, waiting for ever) or a socket at the path, or at the end of its links, is refused
// with its kind named, and keeps its kind; nothing is written, nothing left beside it.
TEST_F(FileSavingTest, ASaveOverWhatIsNotARegularFileIsRefusedNamingItAndWritesNothing) {
  struct Case {
    // One text with three uses: it selects the node in makeNode, labels the trace, and is the
    // wording expected in the reason. Changing it in one place breaks the others.
    const char* kind;
    bool secondName;   // the node has two hard links, as a file saved in place has
    bool throughLink;  // the path saved is a symbolic link to the node
  };
  const Case cases[] = {
      {"a named pipe", false, false}, {"a named pipe", true, false}, {"a named pipe", false, true},
      {"a socket", false, false},     {"a device", false, false},    {"a device", true, true},
  };
  int caseNumber = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.secondName ? ", two names" : "") +
                 (c.throughLink ? ", by a link" : ""));
    const std::string folder = makeFolder("node" + std::to_string(caseNumber++));
    const std::string node = folder + "/settings.vmx";
    if (!makeNode(c.kind, node)) {
      // Making a device takes a privilege that a test run need not have; the other kinds it does not.
      if (std::string_view(c.kind) != "a device") {
        ADD_FAILURE() << "cannot make " << c.kind << ": " << std::strerror(errno);
      }
      // A device that cannot be made is passed over quietly, while a pipe or socket that cannot be
      // made has already been counted as a failure above.
      continue;
    }
    if (c.secondName) {
      ASSERT_EQ(::link(node.c_str(), (folder + "/other.vmx").c_str()), 0);
    }
    std::string path = node;
    if (c.throughLink) {
      path = folder + "/link.vmx";
      // A relative target is looked up from the link's own folder, so this leads to the node
      // beside it.
      ASSERT_EQ(::symlink("settings.vmx", path.c_str()), 0);
    }
    const mode_t kind = lstatOf(node).st_mode & S_IFMT;
    // Taken after the second name and the link are in place, so whatever is added later comes from
    // the save.
    const Names before = entries(folder);
    FaultyFileSystem fileSystem;
    DiskState saved;
    std::string reason;
    EXPECT_FALSE(saveFile(path, kNew, &saved, &reason, fileSystem));
    // The reason names the node itself even when the save was asked for the link, so the reader
    // learns which file at the end of the links is meant.
    EXPECT_EQ(reason, node + " is not a regular file but " + c.kind + "; nothing was written to it.");
    EXPECT_EQ(lstatOf(node).st_mode & S_IFMT, kind);
    EXPECT_EQ(entries(folder), before);
    EXPECT_EQ(fileSystem.openDescriptors(), 0u);
  }
}

// Another program may put a pipe at the path while the save writes: before the new file takes the name,
// and before the file is opened to be written in place. Either is found, and refused as above.
TEST_F(FileSavingTest, APipePutAtThePathWhileTheSaveWritesIsFoundBeforeItIsWrittenOverOrOpened) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "through a new file");
    const std::string folder = makeFolder(inPlace ? "swapped-in-place" : "swapped");
    const std::string file = makeOriginal(folder);
    if (inPlace) linkTo(file, folder);
    const auto swap = [file](const std::string&, int) {
      ::unlink(file.c_str());
      // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a lambda that
      // returns bool does not allow.
      EXPECT_EQ(::mkfifo(file.c_str(), 0644), 0);
      return false;  // the call itself goes ahead
    };
    // Through a new file: once the new bytes are synced, just before the rename. In place: as the file
    // is opened.
    FaultyFileSystem fileSystem({inPlace ? Fault{"open", 0,
                                                 [&](const std::string& path, int flags) {
                                                   // The order around && matters: swap runs just when
                                                   // the path is the file itself, and not at the
                                                   // opening of some other file, such as the hidden
                                                   // copy.
                                                   return isTheFile(path, flags) && swap(path, flags);
                                                 }}
                                         : Fault{"fsync", 0, [&](const std::string& path, int flags) {
                                                   // Swapping at the sync of the temporary file means
                                                   // the new bytes are already written, so a check made
                                                   // at the start of the save is not enough to pass.
                                                   return isTemporary(path, flags) && swap(path, flags);
                                                 }}});
    DiskState saved;
    std::string reason;
    EXPECT_FALSE(saveFile(file, kNew, &saved, &reason, fileSystem));
    EXPECT_EQ(reason, file + " is not a regular file but a named pipe; nothing was written to it.");
    // The other program's pipe must still be there: a rename would have put a regular file in its
    // place without any error from the system.
    EXPECT_TRUE(S_ISFIFO(lstatOf(file).st_mode));
    // The new file, or the hidden copy when writing in place, has to be gone although the save
    // stopped halfway.
    EXPECT_EQ(entries(folder), Names{"settings.vmx"});
    EXPECT_EQ(fileSystem.openDescriptors(), 0u);
  }
}

}  // namespace
}  // namespace trellwick
