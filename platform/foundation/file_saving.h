#pragma once

// Saving a file so that a failure, or the process being killed, never leaves it damaged: the file
// holds either its old bytes or all of the new ones.

#include <string>
#include <string_view>

#include "platform/foundation/disk_state.h"
#include "platform/foundation/file_system.h"

namespace trellwick {

// Writes `bytes` as the file at `path`. A symbolic link is written through to the file it leads to
// and stays a link. The bytes go to a new file in that file's folder (unnamed while it is written,
// where the file system allows), synced to the disk and renamed over the file only when complete; the
// new file keeps the old one's permission bits and, where the process may, its owner and group. A new
// file gets 0666 less the umask.
//
// Where the folder lets no file be made beside it but the file itself is writable, the file is written
// in place, and only once it is clear that all of the bytes fit: within the file size limit, with the
// room reserved on the disk (where the file system can tell).
//
// SIGXFSZ is ignored while this runs, so that passing the file size limit fails the write with EFBIG
// instead of ending the process.
//
// On success *saved is the state of the file as written, to compare with diskStateOf(path) at the next
// save. On failure returns false with the system's reason (strerror text) in *reason, or, for an
// existing file the process may not write, "Existing file PATH is not writable"; the file keeps its
// bytes and no temporary file is left behind.
bool saveFile(const std::string& path, std::string_view bytes, DiskState* saved, std::string* reason,
              FileSystem& fileSystem = systemFileSystem());

}  // namespace trellwick
