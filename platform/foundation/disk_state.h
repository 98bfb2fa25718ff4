#pragma once

// What a file is on disk, recorded when a document reads or saves it: a different state at the next
// save means another program changed, replaced or deleted the file meanwhile. The status-change time
// is part of it because no program can set it: a change that keeps the size and puts the modification
// time back still moves it.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/foundation/file_system.h"

namespace trellwick {

struct DiskState {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  long long changedSeconds = 0;
  long changedNanoseconds = 0;

  // The state that `info`, from stat(2) or fstat(2), describes.
  static DiskState of(const struct stat& info);
  friend bool operator==(const DiskState&, const DiskState&) = default;
};

// The state of the file at `path`, through a symbolic link to its target; one that does not exist
// when it cannot be read.
DiskState diskStateOf(const std::string& path, FileSystem& fileSystem = systemFileSystem());

}  // namespace trellwick
