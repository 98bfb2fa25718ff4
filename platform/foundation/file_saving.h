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
// where the file system allows), synced to the disk and renamed over the file only when complete. The
// new file keeps what the old one had: its mode with the set-user-ID, set-group-ID and sticky bits
// (each where the system lets the process set it), its owner and group where the process may give them,
// and every extended attribute (access control lists included) that it can read and the new file can
// hold. A new file gets 0666 less the umask.
//
// The file is written in place, keeping its inode, where it has more than one hard link (a new file
// would part this name from the others), and where the folder lets no file be made beside it but the
// file itself is writable. Then it is written only once it is clear that all of the bytes fit: within
// the file size limit, with the room reserved on the disk (where the file system can tell).
//
// SIGXFSZ is ignored while this runs, so that passing the file size limit fails the write with EFBIG
// instead of ending the process.
//
// On success *saved is the state of the file as stat(2) gives it once the save is complete (the save's
// own changes of mode and attributes included), to compare with diskStateOf(path) at the next save. On
// failure returns false with the system's reason (strerror text) in *reason, or, for an existing file the
// process may not write, "Existing file PATH is not writable"; the file keeps its bytes and no temporary file
// is left behind.
bool saveFile(const std::string& path, std::string_view bytes, DiskState* saved, std::string* reason,
              FileSystem& fileSystem = systemFileSystem());

}  // namespace trellwick
