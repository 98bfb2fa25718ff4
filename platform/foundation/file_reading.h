#pragma once

// Reading a file for a document: only a regular file is read, and it is seen through a read-only
// memory map of its bytes rather than copied into memory. Anything else a path can name (a named
// pipe, a device, a folder, a socket) is refused before a byte of it is read, since reading it could
// block for ever or never end; so is a file larger than its reader can take, by its size alone.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/file_system.h"

namespace trellwick {

// Why a file was not mapped.
struct FileReadFailure {
  enum Kind {
    kSystemError,     // a call failed: errorNumber and reason say why
    kNotRegularFile,  // the path names something other than a regular file: reason says what
    kTooBig,          // the file has more bytes than the largest size asked for: size says how many
  };
  Kind kind = kSystemError;
  int errorNumber = 0;
  std::uint64_t size = 0;
  // The system's text for kSystemError, "It is not a regular file but a named pipe." and the like for
  // kNotRegularFile, empty for kTooBig (the reader words that itself).
  std::string reason;
};

// What a file of `mode` (st_mode) is, with its article: "a named pipe", "a device", "a folder",
// "a socket", "a regular file", "a file of an unknown kind".
std::string fileKindName(mode_t mode);

// The bytes of one regular file, mapped read-only (private to this process) for as long as the object
// lives. An empty file has no mapping and shows no bytes. Moving hands the mapping on.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the file at `path`, through symbolic links, replacing what this object mapped before. The
  // path is checked with stat(2) before it is opened, and the opened descriptor again with fstat(2),
  // so that a path swapped for a pipe in between is refused as well; the open never blocks. A file of
  // more than `largestSize` bytes is refused as kTooBig without a page of it read. The descriptor is
  // closed before this returns, whatever happens. False with *failure set when nothing was mapped.
  bool map(const std::string& path, std::uint64_t largestSize, FileReadFailure* failure,
           FileSystem& fileSystem = systemFileSystem());

  // Ends the mapping (if any) now; the object then shows no bytes.
  void unmap();

  std::string_view bytes() const { return {static_cast<const char*>(address_), length_}; }
  // The fstat(2) of the descriptor the bytes were mapped from: what the file was when it was read.
  const struct stat& info() const { return info_; }

 private:
  void* address_ = nullptr;
  std::size_t length_ = 0;
  struct stat info_ {};
  FileSystem* fileSystem_ = nullptr;
};

}  // namespace trellwick
