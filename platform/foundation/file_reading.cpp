#include "platform/foundation/file_reading.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace trellwick {
namespace {

FileReadFailure systemError(int errorNumber) {
  return {FileReadFailure::kSystemError, errorNumber, 0, std::strerror(errorNumber)};
}

// False when `info` is of a regular file that fits; otherwise true with *failure set.
bool refuse(const struct stat& info, std::uint64_t largestSize, FileReadFailure* failure) {
  if (!S_ISREG(info.st_mode)) {
    *failure = {FileReadFailure::kNotRegularFile, 0, 0,
                "It is not a regular file but " + fileKindName(info.st_mode) + "."};
    return true;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > largestSize) {
    *failure = {FileReadFailure::kTooBig, 0, size, {}};
    return true;
  }
  return false;
}

}  // namespace

std::string fileKindName(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a file of an unknown kind";
}

bool FileBytes::read(const std::string& path, std::uint64_t largestSize, FileReadFailure* failure,
                     FileSystem& fileSystem, const OpenedFileCheck& beforeReading) {
  data_.reset();
  length_ = 0;
  FileReadFailure ignored;
  if (!failure) failure = &ignored;
  if (largestSize > std::numeric_limits<std::size_t>::max())
    largestSize = std::numeric_limits<std::size_t>::max();

  // Opening a named pipe for reading waits for a writer, and opening some devices acts on them; the
  // path is looked at before it is opened.
  struct stat info {};
  if (const int error = fileSystem.stat(path, &info)) {
    *failure = systemError(error);
    return false;
  }
  if (refuse(info, largestSize, failure)) return false;

  // O_NONBLOCK keeps the open from waiting should the path have become a pipe meanwhile; O_NOCTTY
  // keeps a terminal put there from becoming this process's.
  int fd = -1;
  if (const int error = fileSystem.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0, &fd)) {
    *failure = systemError(error);
    return false;
  }
  // What was opened is what is read and recorded, whatever the path names by now.
  const bool read = readOpened(fd, largestSize, info, failure, fileSystem, beforeReading);
  // A failed close of a file only read loses nothing.
  fileSystem.close(fd);
  return read;
}

namespace {

// Whether two looks at one opened file show it unchanged: the same file, of the same size, with
// neither its bytes nor its status touched in between.
bool sameLook(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Reads up to `size` bytes from the descriptor's offset into `data`; *length is how many came (fewer for
// a file that shrank). *more tells whether a byte lies beyond them.
int readUpTo(FileSystem& fileSystem, int fd, char* data, std::size_t size, std::size_t* length, bool* more) {
  *length = 0;
  while (*length < size) {
    std::size_t got = 0;
    const int error = fileSystem.read(fd, data + *length, size - *length, &got);
    if (error == EINTR) continue;
    if (error != 0) return error;
    if (got == 0) break;
    *length += got;
  }
  *more = false;
  if (*length < size) return 0;
  for (;;) {
    char beyond = 0;
    std::size_t got = 0;
    const int error = fileSystem.read(fd, &beyond, 1, &got);
    if (error == EINTR) continue;
    if (error != 0) return error;
    *more = got != 0;
    return 0;
  }
}

}  // namespace

bool FileBytes::readOpened(int fd, std::uint64_t largestSize, struct stat& info, FileReadFailure* failure,
                           FileSystem& fileSystem, const OpenedFileCheck& beforeReading) {
  // Another program may write the file while it is read: rewriting it in place, it may be empty or half
  // written at a moment, and a read then would give that. The file is looked at before and after each
  // read; a read that saw it change, or grow past the size it had, is done again once it has been left
  // alone for a moment, and after kReads such reads the file is refused as one that is still being
  // written.
  constexpr int kReads = 5;
  for (int attempt = 0; attempt < kReads; ++attempt) {
    if (attempt > 0) {
      const struct timespec pause = {0, 20'000'000L * attempt};
      ::nanosleep(&pause, nullptr);
      off_t start = 0;
      if (const int error = fileSystem.lseek(fd, 0, SEEK_SET, &start)) {
        *failure = systemError(error);
        return false;
      }
    }
    if (const int error = fileSystem.fstat(fd, &info)) {
      *failure = systemError(error);
      return false;
    }
    if (refuse(info, largestSize, failure)) return false;
    const auto size = static_cast<std::size_t>(info.st_size);
    if (beforeReading && !beforeReading(info)) {
      *failure = {FileReadFailure::kDeclined, 0, size, {}};
      return false;
    }
    std::unique_ptr<char[]> data(new (std::nothrow) char[size == 0 ? 1 : size]);
    if (!data) {
      *failure = {FileReadFailure::kOutOfMemory, 0, size, {}};
      return false;
    }
    std::size_t length = 0;
    bool more = false;
    struct stat after {};
    int error = readUpTo(fileSystem, fd, data.get(), size, &length, &more);
    if (error == 0) error = fileSystem.fstat(fd, &after);
    if (error != 0) {
      *failure = systemError(error);
      return false;
    }
    if (sameLook(info, after) && more && size == 0) {
      // Files the kernel makes up as they are read (those of /proc) say they hold nothing, and give
      // bytes all the same: no size to hold them to, and nothing a save could write back.
      *failure = {FileReadFailure::kNotRegularFile, 0, 0,
                  "It is not an ordinary file: it says it holds no bytes but gives some."};
      return false;
    }
    if (sameLook(info, after) && !more) {
      data_ = std::move(data);
      length_ = length;
      info_ = info;
      return true;
    }
  }
  *failure = {FileReadFailure::kKeptChanging, 0, static_cast<std::uint64_t>(info.st_size),
              "It changed each time it was read; another program may still be writing it."};
  return false;
}

}  // namespace trellwick
