#include "platform/foundation/disk_state.h"

#include <sys/stat.h>

namespace trellwick {

DiskState DiskState::of(const struct stat& info) {
  DiskState state;
  state.exists = true;
  state.device = info.st_dev;
  state.inode = info.st_ino;
  state.size = info.st_size;
  state.modifiedSeconds = info.st_mtim.tv_sec;
  state.modifiedNanoseconds = info.st_mtim.tv_nsec;
  state.changedSeconds = info.st_ctim.tv_sec;
  state.changedNanoseconds = info.st_ctim.tv_nsec;
  return state;
}

DiskState diskStateOf(const std::string& path, FileSystem& fileSystem) {
  struct stat info {};
  if (fileSystem.stat(path, &info) != 0) return {};
  return DiskState::of(info);
}

}  // namespace trellwick
