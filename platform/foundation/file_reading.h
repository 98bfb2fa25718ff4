#pragma once

// Reading a file for a document: only a regular file is read, and only up to a size its reader can
// take. Anything else a path can name (a named pipe, a device, a folder, a socket) is refused before a
// byte of it is read, since reading it could block for ever or never end; so is a file larger than its
// reader can take, by its size alone. The bytes are read into memory rather than mapped: a mapped file
// that another program shortens, or whose disk fails, ends the process with a signal, where a read
// reports an error.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/file_system.h"

namespace trellwick {

// Why a file was not read.
struct FileReadFailure {
  enum Kind {
    kSystemError,     // a call failed: errorNumber and reason say why
    kNotRegularFile,  // the path names something other than a regular file: reason says what
    kTooBig,          // more bytes than the largest size asked for: size says how many
    kOutOfMemory,     // no room in memory for the bytes: size says how many
    kDeclined,        // the caller's check before reading declined the file: size says how big it is
    kKeptChanging,    // another program changed the file during every read tried: reason says so
  };
  Kind kind = kSystemError;
  int errorNumber = 0;
  std::uint64_t size = 0;
  // The system's text for kSystemError, "It is not a regular file but a named pipe." and the like for
  // kNotRegularFile, the sentence for kKeptChanging, empty for kTooBig, kOutOfMemory and kDeclined (the
  // caller words those itself).
  std::string reason;
};

// What a file of `mode` (st_mode) is, with its article: "a named pipe", "a device", "a folder",
// "a socket", "a regular file", "a file of an unknown kind".
std::string fileKindName(mode_t mode);

// A caller's last word on a file before it is read, given the fstat(2) of the opened file (a regular
// file within the largest size): false declines it. A caller that decides from the file's size, such as
// whether what it builds of the bytes fits in memory, takes it from here rather than looking itself.
using OpenedFileCheck = std::function<bool(const struct stat& info)>;

// The bytes of one regular file, as they were when it was read.
class FileBytes {
 public:
  // Reads the file at `path`, through symbolic links, replacing what this object held before. The
  // path is checked with stat(2) before it is opened, and the opened descriptor again with fstat(2),
  // so that a path swapped for a pipe in between is refused as well; the open never blocks. A file of
  // more than `largestSize` bytes is refused as kTooBig without a byte of it read. `beforeReading`,
  // when given, is asked then, before room is made for the bytes; a file it declines is refused as
  // kDeclined. The bytes are those of one moment: the file is looked at before and after the read,
  // which is done again (a few times, a little apart) when another program changed or lengthened the
  // file meanwhile, and refused as kKeptChanging when it changed every time. A file that says it holds
  // no bytes yet gives some, as those of /proc do, is refused as kNotRegularFile. The descriptor is
  // closed before this returns, whatever happens. False with *failure set when nothing was read.
  bool read(const std::string& path, std::uint64_t largestSize, FileReadFailure* failure,
            FileSystem& fileSystem = systemFileSystem(), const OpenedFileCheck& beforeReading = {});

  std::string_view bytes() const { return {data_.get(), length_}; }
  // Frees the bytes; bytes() is empty from then on.
  void release() noexcept {
    data_.reset();
    length_ = 0;
  }
  // The fstat(2) of the descriptor the bytes were read from: what the file was when it was read.
  const struct stat& info() const { return info_; }

 private:
  bool readOpened(int fd, std::uint64_t largestSize, struct stat& info, FileReadFailure* failure,
                  FileSystem& fileSystem, const OpenedFileCheck& beforeReading);

  std::unique_ptr<char[]> data_;
  std::size_t length_ = 0;
  struct stat info_ {};
};

}  // namespace trellwick
