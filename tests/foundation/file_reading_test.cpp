// Reading a file: a regular file gives its bytes, every other kind of path is refused by name without
// blocking or reading, a file over the size asked for is refused from its size alone, and whatever
// happens no descriptor stays open.

#include "platform/foundation/file_reading.h"

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/foundation/faulty_file_system.h"

namespace trellwick {
namespace {

using testing::FaultyFileSystem;
using Fault = FaultyFileSystem::Fault;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
// The size a vmx reader takes at most: four bytes for each of 2147483646 characters.
constexpr std::uint64_t kReaderLimit = 4 * std::uint64_t{2147483646};

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// Kills the test (SIGALRM) should a call it guards block, so that a hang fails instead of stalling.
class HangGuard {
 public:
  HangGuard() { ::alarm(30); }
  ~HangGuard() { ::alarm(0); }
};

class FileReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trellwick-reading-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    base = pattern;
  }

  void TearDown() override {
    if (socket_ >= 0) ::close(socket_);
    ::nftw(
        base.c_str(), [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }

  std::string path(const std::string& name) const { return base + "/" + name; }

  // A Unix socket bound at `name`, open until the test ends.
  std::string makeSocket(const std::string& name) {
    const std::string where = path(name);
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_GE(socket_, 0) << std::strerror(errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(where.size(), sizeof address.sun_path) << where;
    std::strncpy(address.sun_path, where.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    return where;
  }

  // A file of `size` bytes that holds no data blocks: a hole from start to end.
  std::string makeSparse(const std::string& name, std::uint64_t size) {
    const std::string where = path(name);
    const int fd = ::open(where.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << std::strerror(errno);
    ::close(fd);
    struct stat info {};
    EXPECT_EQ(::stat(where.c_str(), &info), 0);
    EXPECT_LT(info.st_blocks * 512, 1 << 20) << "the file system stored the hole";
    return where;
  }

  std::string base;

 private:
  int socket_ = -1;
};

TEST_F(FileReadingTest, OnlyARegularFileIsReadAndEveryOtherPathIsRefusedSayingWhy) {
  struct Case {
    const char* name;
    std::function<std::string()> make;  // the path to read, made for the case
    FileReadFailure::Kind failure;      // kSystemError with error 0: read
    int error = 0;
    std::string reason = {};
    std::string bytes = {};  // what a file read gives
    std::uint64_t largestSize = kReaderLimit;
    std::uint64_t size = 0;  // for kTooBig
    bool opened = true;      // whether the path was opened at all
  };
  using namespace std::string_literals;
  const std::string content = "displayName = \"Machine\"\n\0memsize = \"1024\"\n\xFF"s;
  const Case cases[] = {
      {"regular file",
       [&] {
         writeFile(path("good.vmx"), content);
         return path("good.vmx");
       },
       FileReadFailure::kSystemError,
       0,
       {},
       content},
      {"empty file",
       [&] {
         writeFile(path("empty.vmx"), "");
         return path("empty.vmx");
       },
       FileReadFailure::kSystemError,
       0,
       {},
       ""},
      {"symbolic link to a regular file",
       [&] {
         writeFile(path("target.vmx"), "a = 1\n");
         EXPECT_EQ(::symlink("target.vmx", path("link.vmx").c_str()), 0);
         return path("link.vmx");
       },
       FileReadFailure::kSystemError,
       0,
       {},
       "a = 1\n"},
      {"a file of exactly the largest size",
       [&] {
         writeFile(path("edge.vmx"), "1234");
         return path("edge.vmx");
       },
       FileReadFailure::kSystemError,
       0,
       {},
       "1234",
       4},
      {"one byte over the largest size",
       [&] {
         writeFile(path("over.vmx"), "12345");
         return path("over.vmx");
       },
       FileReadFailure::kTooBig,
       0,
       {},
       {},
       4,
       5,
       false},
      {"sparse file far over the limit",
       [&] { return makeSparse("huge.vmx", 9 * kGiB); },
       FileReadFailure::kTooBig,
       0,
       {},
       {},
       kReaderLimit,
       9 * kGiB,
       false},
      {"folder",
       [&] { return base; },
       FileReadFailure::kNotRegularFile,
       0,
       "It is not a regular file but a folder.",
       {},
       kReaderLimit,
       0,
       false},
      {"named pipe",
       [&] {
         EXPECT_EQ(::mkfifo(path("pipe.vmx").c_str(), 0600), 0);
         return path("pipe.vmx");
       },
       FileReadFailure::kNotRegularFile,
       0,
       "It is not a regular file but a named pipe.",
       {},
       kReaderLimit,
       0,
       false},
      {"symbolic link to a named pipe",
       [&] {
         EXPECT_EQ(::mkfifo(path("pipe2").c_str(), 0600), 0);
         EXPECT_EQ(::symlink("pipe2", path("pipe-link.vmx").c_str()), 0);
         return path("pipe-link.vmx");
       },
       FileReadFailure::kNotRegularFile,
       0,
       "It is not a regular file but a named pipe.",
       {},
       kReaderLimit,
       0,
       false},
      {"/dev/null",
       [] { return std::string("/dev/null"); },
       FileReadFailure::kNotRegularFile,
       0,
       "It is not a regular file but a device.",
       {},
       kReaderLimit,
       0,
       false},
      {"/dev/zero",
       [] { return std::string("/dev/zero"); },
       FileReadFailure::kNotRegularFile,
       0,
       "It is not a regular file but a device.",
       {},
       kReaderLimit,
       0,
       false},
      {"socket",
       [&] { return makeSocket("socket.vmx"); },
       FileReadFailure::kNotRegularFile,
       0,
       "It is not a regular file but a socket.",
       {},
       kReaderLimit,
       0,
       false},
      {"missing file",
       [&] { return path("missing.vmx"); },
       FileReadFailure::kSystemError,
       ENOENT,
       "No such file or directory",
       {},
       kReaderLimit,
       0,
       false},
      {"dangling symbolic link",
       [&] {
         EXPECT_EQ(::symlink("nowhere", path("dangling.vmx").c_str()), 0);
         return path("dangling.vmx");
       },
       FileReadFailure::kSystemError,
       ENOENT,
       "No such file or directory",
       {},
       kReaderLimit,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string where = c.make();
    FaultyFileSystem fileSystem;
    FileReadFailure failure;
    {
      FileBytes file;
      bool read;
      {
        HangGuard guard;
        read = file.read(where, c.largestSize, &failure, fileSystem);
      }
      EXPECT_EQ(fileSystem.openDescriptors(), 0u) << "the descriptor is closed once read";
      EXPECT_EQ(fileSystem.called("open"), c.opened) << "refused paths are never opened";
      EXPECT_FALSE(fileSystem.called("read") && !read);
      const bool expectRead = c.failure == FileReadFailure::kSystemError && c.error == 0;
      ASSERT_EQ(read, expectRead) << failure.reason;
      if (read) {
        EXPECT_EQ(file.bytes(), c.bytes);
        EXPECT_EQ(static_cast<std::uint64_t>(file.info().st_size), c.bytes.size());
        EXPECT_TRUE(S_ISREG(file.info().st_mode));
      } else {
        EXPECT_EQ(failure.kind, c.failure);
        EXPECT_EQ(failure.errorNumber, c.error);
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(failure.size, c.size);
        EXPECT_TRUE(file.bytes().empty());
      }
    }
  }
}

// Root reads a file whatever its permissions, so as root the reads are made as "nobody": the file
// system user of this thread is that user's for each read, which drops root's right to override
// permissions for file access alone.
TEST_F(FileReadingTest, AFileWithoutReadPermissionGivesTheSystemsReason) {
  uid_t reader = ::geteuid();
  if (reader == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "running as root, with no user \"nobody\" to read as";
    reader = nobody->pw_uid;
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  }
  FaultyFileSystem fileSystem;
  FileBytes file;
  FileReadFailure failure;
  auto read = [&] {
    const auto user = static_cast<uid_t>(::setfsuid(reader));
    const bool done = file.read(path("locked.vmx"), kReaderLimit, &failure, fileSystem);
    ::setfsuid(user);
    return done;
  };
  writeFile(path("locked.vmx"), "a = 1\n");
  // Readable, to show that the folders on the way let the reader through.
  ASSERT_EQ(::chmod(path("locked.vmx").c_str(), 0644), 0);
  ASSERT_TRUE(read()) << failure.reason;
  ASSERT_EQ(::chmod(path("locked.vmx").c_str(), 0), 0);
  EXPECT_FALSE(read());
  EXPECT_EQ(failure.kind, FileReadFailure::kSystemError);
  EXPECT_EQ(failure.errorNumber, EACCES);
  EXPECT_EQ(failure.reason, "Permission denied");
  EXPECT_EQ(fileSystem.openDescriptors(), 0u);
}

// The path is looked at, then opened: what was opened decides, should the path have become something
// else in between.
class SwappingFileSystem final : public FileSystem {
 public:
  // stat(2) of `path` reports what stat of `shown` reports.
  SwappingFileSystem(FaultyFileSystem& real, std::string path, std::string shown)
      : real_(real), path_(std::move(path)), shown_(std::move(shown)) {}

  int stat(const std::string& path, struct stat* info) override {
    return real_.stat(path == path_ ? shown_ : path, info);
  }
  int open(const std::string& path, int flags, mode_t mode, int* fd) override {
    return real_.open(path, flags, mode, fd);
  }
  int write(int fd, const char* bytes, std::size_t size, std::size_t* written) override {
    return real_.write(fd, bytes, size, written);
  }
  int fsync(int fd) override { return real_.fsync(fd); }
  int close(int fd) override { return real_.close(fd); }
  int fchmod(int fd, mode_t mode) override { return real_.fchmod(fd, mode); }
  int fchown(int fd, uid_t owner, gid_t group) override { return real_.fchown(fd, owner, group); }
  int ftruncate(int fd, off_t size) override { return real_.ftruncate(fd, size); }
  int fallocate(int fd, int mode, off_t offset, off_t length) override {
    return real_.fallocate(fd, mode, offset, length);
  }
  int lseek(int fd, off_t offset, int whence, off_t* position) override {
    return real_.lseek(fd, offset, whence, position);
  }
  int futimens(int fd, const struct timespec times[2]) override { return real_.futimens(fd, times); }
  int fstatvfs(int fd, struct statvfs* info) override { return real_.fstatvfs(fd, info); }
  int fstat(int fd, struct stat* info) override { return real_.fstat(fd, info); }
  int lstat(const std::string& path, struct stat* info) override { return real_.lstat(path, info); }
  int readlink(const std::string& path, std::string* target) override { return real_.readlink(path, target); }
  int realpath(const std::string& path, std::string* resolved) override {
    return real_.realpath(path, resolved);
  }
  int faccessat(const std::string& path, int mode) override { return real_.faccessat(path, mode); }
  int linkat(int fd, const std::string& path) override { return real_.linkat(fd, path); }
  int rename(const std::string& from, const std::string& to) override { return real_.rename(from, to); }
  int unlink(const std::string& path) override { return real_.unlink(path); }
  int listFolder(const std::string& path, std::vector<std::string>* names) override {
    return real_.listFolder(path, names);
  }
  int getrlimit(int resource, struct rlimit* limit) override { return real_.getrlimit(resource, limit); }
  int read(int fd, char* buffer, std::size_t size, std::size_t* got) override {
    return real_.read(fd, buffer, size, got);
  }
  int llistxattr(const std::string& path, std::vector<std::string>* names) override {
    return real_.llistxattr(path, names);
  }
  int lgetxattr(const std::string& path, const std::string& name, std::string* value) override {
    return real_.lgetxattr(path, name, value);
  }
  int fsetxattr(int fd, const std::string& name, const std::string& value) override {
    return real_.fsetxattr(fd, name, value);
  }
  int lremovexattr(const std::string& path, const std::string& name) override {
    return real_.lremovexattr(path, name);
  }
  int flock(int fd, int operation) override { return real_.flock(fd, operation); }

 private:
  FaultyFileSystem& real_;
  std::string path_;
  std::string shown_;
};

TEST_F(FileReadingTest, WhatTheDescriptorIsDecidesNotWhatThePathWasBeforeItsOpen) {
  writeFile(path("small.vmx"), "a = 1\n");
  ASSERT_EQ(::mkfifo(path("pipe.vmx").c_str(), 0600), 0);
  makeSparse("grown.vmx", 9 * kGiB);
  struct Case {
    const char* name;
    std::string path;
    FileReadFailure::Kind failure;
    std::string reason;
  };
  const Case cases[] = {
      {"a pipe put in place of a regular file", path("pipe.vmx"), FileReadFailure::kNotRegularFile,
       "It is not a regular file but a named pipe."},
      {"a file grown past the largest size", path("grown.vmx"), FileReadFailure::kTooBig, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFileSystem real;
    SwappingFileSystem swapping(real, c.path, path("small.vmx"));
    FileBytes file;
    FileReadFailure failure;
    bool read;
    {
      HangGuard guard;
      read = file.read(c.path, kReaderLimit, &failure, swapping);
    }
    EXPECT_FALSE(read);
    EXPECT_EQ(failure.kind, c.failure);
    EXPECT_EQ(failure.reason, c.reason);
    EXPECT_TRUE(real.called("fstat"));
    EXPECT_FALSE(real.called("read"));
    EXPECT_EQ(real.openDescriptors(), 0u);
  }
}

// The caller's check before reading is the read's own look at the file: it is given the fstat of the
// opened descriptor, the file the bytes then come from, and only for a regular file within the largest
// size; a file it declines is not read. The path is looked at once before its open, the descriptor once.
TEST_F(FileReadingTest, TheCheckBeforeReadingIsGivenTheOpenedFilesLookAndMayDeclineIt) {
  const std::string small = path("small.vmx");
  writeFile(small, "a = 1\n");
  writeFile(path("larger.vmx"), std::string(100, '#'));
  ASSERT_EQ(::mkfifo(path("pipe.vmx").c_str(), 0600), 0);
  using enum FileReadFailure::Kind;
  struct Case {
    const char* name;
    std::string path;
    std::string shown;  // what stat(2) of the path shows
    std::uint64_t largestSize;
    bool accept;
    off_t sizeChecked;              // -1: the check is not asked
    FileReadFailure::Kind failure;  // kSystemError: read
    std::string looks;              // the calls that look at the file, in order
  };
  const Case cases[] = {
      // A read is looked at once more after it: a file changed meanwhile is read again.
      {"a regular file the check accepts", small, small, kReaderLimit, true, 6, kSystemError,
       "stat fstat fstat"},
      {"a regular file the check declines", small, small, kReaderLimit, false, 6, kDeclined, "stat fstat"},
      {"a path that showed a smaller file before its open", path("larger.vmx"), small, kReaderLimit, true,
       100, kSystemError, "stat fstat fstat"},
      {"a file too big by its size", small, small, 4, true, -1, kTooBig, "stat"},
      {"a named pipe", path("pipe.vmx"), path("pipe.vmx"), kReaderLimit, true, -1, kNotRegularFile, "stat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFileSystem real;
    SwappingFileSystem swapping(real, c.path, c.shown);
    off_t sizeChecked = -1;
    int checks = 0;
    const auto check = [&](const struct stat& info) {
      sizeChecked = info.st_size;
      ++checks;
      return c.accept;
    };
    FileBytes file;
    FileReadFailure failure;
    bool read;
    {
      HangGuard guard;
      read = file.read(c.path, c.largestSize, &failure, swapping, check);
    }
    EXPECT_EQ(checks, c.sizeChecked < 0 ? 0 : 1);
    EXPECT_EQ(sizeChecked, c.sizeChecked);
    const bool expectRead = c.failure == kSystemError;
    ASSERT_EQ(read, expectRead) << failure.reason;
    if (read) {
      EXPECT_EQ(file.bytes().size(), static_cast<std::size_t>(c.sizeChecked));
    } else {
      EXPECT_EQ(failure.kind, c.failure);
    }
    if (c.failure == kDeclined) {
      EXPECT_EQ(failure.size, 6u);
      EXPECT_EQ(failure.reason, "");
    }
    EXPECT_EQ(real.called("read"), read);
    std::string looks;
    for (const FaultyFileSystem::Call& call : real.calls())
      if (call.name == "stat" || call.name == "lstat" || call.name == "fstat")
        looks += (looks.empty() ? "" : " ") + call.name;
    EXPECT_EQ(looks, c.looks);
    EXPECT_EQ(real.openDescriptors(), 0u);
  }
}

// Another program rewriting the file in place while it is read (cutting it to nothing, then writing it
// anew) must not give a document of what the file held at one moment of that: the read sees the change
// and reads again, and a file that changes during every read is refused as one still being written. A
// file of the kernel's that says it holds nothing but gives bytes is no file to edit.
TEST_F(FileReadingTest, AFileChangedWhileItIsReadIsReadAgainAndOneThatKeepsChangingIsRefused) {
  const std::string file = path("rewritten.vmx");
  const std::string before = "displayName = \"Before\"\nmemsize = \"512\"\n";
  const std::string after = "displayName = \"After the rewrite\"\nmemsize = \"2048\"\nnvram = \"x\"\n";
  struct Case {
    const char* name;
    int rewrites;  // reads during which the other program writes the file, the last time whole
    bool read;
  };
  const Case cases[] = {
      {"rewritten whole during the first read", 1, true},
      {"half written during three reads, then whole", 4, true},
      {"rewritten during every read", 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(file, before);
    int rewrites = 0;
    // As a read begins, the other program cuts the file and writes it, or the first part of it: the
    // read gets what stands there, and the look after it shows the change.
    const auto rewrite = [&](const std::string& at, int) {
      if (at == file && rewrites < c.rewrites) {
        ++rewrites;
        writeFile(file, rewrites == c.rewrites ? after : after.substr(0, 10));
      }
      return false;
    };
    FaultyFileSystem fileSystem({{"read", 0, rewrite, true}});
    FileBytes bytes;
    FileReadFailure failure;
    ASSERT_EQ(bytes.read(file, kReaderLimit, &failure, fileSystem), c.read) << failure.reason;
    if (c.read) {
      EXPECT_EQ(bytes.bytes(), after);
    } else {
      EXPECT_EQ(failure.kind, FileReadFailure::kKeptChanging);
      EXPECT_EQ(failure.reason, "It changed each time it was read; another program may still be writing it.");
    }
    EXPECT_EQ(fileSystem.openDescriptors(), 0u);
  }

  FileBytes status;
  FileReadFailure failure;
  EXPECT_FALSE(status.read("/proc/self/status", kReaderLimit, &failure));
  EXPECT_EQ(failure.kind, FileReadFailure::kNotRegularFile);
  EXPECT_EQ(failure.reason, "It is not an ordinary file: it says it holds no bytes but gives some.");
}

TEST_F(FileReadingTest, ShortAndInterruptedReadsStillGiveEveryByteAndAFailedReadTheSystemsReason) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "key" + std::to_string(i) + " = \"" + std::to_string(i) + "\"\n";
  writeFile(path("good.vmx"), text);
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    bool read;
    std::string reason;
  };
  const Case cases[] = {
      {"short reads", {Fault{"read", 0}, Fault{"read", 0}, Fault{"read", 0}}, true, ""},
      {"an interrupted read", {Fault{"read", EINTR}}, true, ""},
      {"a failing disk", {Fault{"read", 0}, Fault{"read", EIO}}, false, std::strerror(EIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFileSystem fileSystem(c.faults);
    FileBytes file;
    FileReadFailure failure;
    EXPECT_EQ(file.read(path("good.vmx"), kReaderLimit, &failure, fileSystem), c.read);
    EXPECT_TRUE(fileSystem.faultsNotStruck().empty());
    EXPECT_EQ(fileSystem.openDescriptors(), 0u);
    if (c.read) {
      EXPECT_EQ(file.bytes(), text);
    } else {
      EXPECT_EQ(failure.kind, FileReadFailure::kSystemError);
      EXPECT_EQ(failure.reason, c.reason);
      EXPECT_TRUE(file.bytes().empty());
    }
  }
}

}  // namespace
}  // namespace trellwick
