#include "platform/foundation/file_reading.h"

#include <fcntl.h>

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

bool FileBytes::readOpened(int fd, std::uint64_t largestSize, struct stat& info, FileReadFailure* failure,
                           FileSystem& fileSystem, const OpenedFileCheck& beforeReading) {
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
  // Up to the size the file had when it was opened; a file that shrinks meanwhile gives what it has.
  std::size_t length = 0;
  while (length < size) {
    std::size_t got = 0;
    const int error = fileSystem.read(fd, data.get() + length, size - length, &got);
    if (error == EINTR) continue;
    if (error != 0) {
      *failure = systemError(error);
      return false;
    }
    if (got == 0) break;
    length += got;
  }
  data_ = std::move(data);
  length_ = length;
  info_ = info;
  return true;
}

}  // namespace trellwick
