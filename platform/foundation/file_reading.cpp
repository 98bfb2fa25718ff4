#include "platform/foundation/file_reading.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cstring>
#include <limits>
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

MappedFile::~MappedFile() { unmap(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      info_(other.info_),
      fileSystem_(other.fileSystem_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    unmap();
    address_ = std::exchange(other.address_, nullptr);
    length_ = std::exchange(other.length_, 0);
    info_ = other.info_;
    fileSystem_ = other.fileSystem_;
  }
  return *this;
}

void MappedFile::unmap() {
  // munmap fails only for a range that was never mapped, which this object never holds.
  if (address_) fileSystem_->munmap(address_, length_);
  address_ = nullptr;
  length_ = 0;
}

bool MappedFile::map(const std::string& path, std::uint64_t largestSize, FileReadFailure* failure,
                     FileSystem& fileSystem) {
  unmap();
  FileReadFailure ignored;
  if (!failure) failure = &ignored;
  // A size_t must hold the length of the mapping.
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
  int error = fileSystem.fstat(fd, &info);
  bool mapped = false;
  if (error != 0) {
    *failure = systemError(error);
  } else if (!refuse(info, largestSize, failure)) {
    const auto length = static_cast<std::size_t>(info.st_size);
    void* address = nullptr;
    // Only pages that are read are brought in; the mapping copies nothing.
    if (length != 0) error = fileSystem.mmap(length, PROT_READ, MAP_PRIVATE, fd, &address);
    if (error != 0) {
      *failure = systemError(error);
    } else {
      address_ = address;
      length_ = length;
      info_ = info;
      fileSystem_ = &fileSystem;
      mapped = true;
    }
  }
  // The mapping stays valid without the descriptor; a failed close of a file only read loses nothing.
  fileSystem.close(fd);
  return mapped;
}

}  // namespace trellwick
