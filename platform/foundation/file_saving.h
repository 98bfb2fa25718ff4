#pragma once

// Saving a file so that a failure, or the process being killed, never loses it: the file holds either
// its old bytes or all of the new ones, or, after a save in place that was cut short, its old bytes are
// in a hidden copy beside it, which the next open offers back.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/disk_state.h"
#include "platform/foundation/file_system.h"

namespace trellwick {

// Writes `bytes` as the file at `path`. A symbolic link is written through to the file it leads to
// and stays a link. Only a regular file is written, or a new one made: where the path (after its links)
// names a device, a named pipe or a socket, whether it was there at the start or is found there before
// the new file takes its name or when the file is opened to be written in place, nothing is written
// and *reason is "PATH is not a regular file but a device; nothing was written to it." (fileKindName
// says the kind). Nothing a save opens can make it wait. The bytes go to a new file in that file's folder
// (unnamed while it is written, where the file system allows; else named .NAME.trellwick-XXXXXXXX.tmp),
// synced to the disk and renamed over the file only when complete. The new file keeps what the old one had:
// its mode with the set-user-ID, set-group-ID and sticky bits (each where the system lets the process set
// it), its owner and group where the process may give them, and every extended attribute (access control
// lists included) that it can read and the new file can hold. A new file gets 0666 less the umask.
//
// The file is written in place, keeping its inode, where it has more than one hard link (a new file
// would part this name from the others), and where the folder lets no file be made beside it but the
// file itself is writable. Its old bytes are then first written to its hidden copy (savingCopyPath),
// synced, and the folder synced, before the first byte of the file changes; then the file is written,
// synced, cut to the new length, synced, and the copy removed. Nothing is written until it is clear
// that the copy and the new bytes fit: within the file size limit, with the room reserved on the disk,
// or, where the file system cannot reserve room, counted against the room it reports free. A failure on
// the way puts the old bytes back and gives back the size, the blocks and the modification time the file
// had; the copy goes once the file is whole again, and stays where putting it back failed. In a folder
// where no copy can be made, the old bytes are kept in memory for that: a failure still leaves the file
// whole, but a kill while it is written does not.
//
// From the moment its copy is there until the file is whole, a save in place keeps a record on the
// file itself (the extended attribute user.trellwick.saving, best effort): where the copy is, and the
// size and a hash of the new bytes; and it holds a lock on the copy. Each save that succeeds removes the
// copy that a save cut short through any name of the file left, by that record, and then the record.
//
// Each save first removes, from the folder it writes into, the temporary files that saves cut off left
// there: those named as above, owned by this user, and untouched for ten minutes. Every save that
// succeeds removes the file's hidden copy, if one was left.
//
// SIGXFSZ is ignored while this runs, so that passing the file size limit fails the write with EFBIG
// instead of ending the process.
//
// On success *saved is the state of the file as stat(2) gives it once the save is complete (the save's
// own changes of mode and attributes included), to compare with diskStateOf(path) at the next save. On
// failure returns false with the system's reason (strerror text) in *reason, or, for an existing file the
// process may not write, "Existing file PATH is not writable"; the file keeps its bytes and no temporary
// file is left behind. Where the failed save in place had touched the file on its way (its status-change
// time moves even when everything is put back), *saved is the state it left the file in; otherwise it is
// left as it was.
bool saveFile(const std::string& path, std::string_view bytes, DiskState* saved, std::string* reason,
              FileSystem& fileSystem = systemFileSystem());

// Told how far a save has written: `done` of the `total` bytes it writes, after each write(2), which
// takes at most kSavePiece bytes. A save in place counts the hidden copy of the old bytes, written
// first, with the new ones. What a failure writes to put the old bytes back is not told.
using SaveProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
inline constexpr std::size_t kSavePiece = std::size_t(4) << 20;

// saveFile that tells `progress` how far it has written, as SaveProgress says.
bool saveFile(const std::string& path, std::string_view bytes, DiskState* saved, std::string* reason,
              const SaveProgress& progress, FileSystem& fileSystem = systemFileSystem());

// The hidden copy that a save in place keeps of the file at `path` (through symbolic links) while it
// overwrites it: ".NAME.trellwick-saving" in the file's folder. A name too long to take the suffix is
// shortened, with a hash of the whole name, so that two files still have two copies.
std::string savingCopyPath(const std::string& path, FileSystem& fileSystem = systemFileSystem());

// Whether a save in place of the file at `path` was cut short: its hidden copy is there, a regular
// file of this user or of the file's owner, holding other bytes than the file. The copy is looked for
// beside the path and, through the record that a save in place keeps on the file itself (an extended
// attribute, where the file system keeps those), beside whichever other name of the file the save was
// made through. A copy that holds the very bytes of the file (the save was cut short before it wrote
// to the file), or whose record says the file holds all the save wrote (killed after its last byte), is
// removed here, and answers false. A save that another process is still making (its copy is locked)
// is waited for, up to three seconds; one still running then answers false too, so that nothing is
// asked of the user about a save that is not cut short.
bool findInterruptedSave(const std::string& path, FileSystem& fileSystem = systemFileSystem());
// findInterruptedSave of a path with no symbolic link left in it (canonicalPath of a file that exists),
// which need not be resolved again: the copy is looked for beside it and by the file's record, an
// attribute read by its name, and the file itself is looked at only when there is a copy.
bool findInterruptedSaveOfResolvedPath(const std::string& resolvedPath,
                                       FileSystem& fileSystem = systemFileSystem());

// Puts the bytes of the hidden copy (found as findInterruptedSave finds it) back as the file at `path`,
// through saveFile's own machinery (a file with several links is written in place, protected by the copy
// itself), and then removes the copy.
// A failure, or the process being killed, leaves the copy as it is. False with the reason when it failed.
bool restoreInterruptedSave(const std::string& path, std::string* reason,
                            FileSystem& fileSystem = systemFileSystem());

// Removes the hidden copy (found as findInterruptedSave finds it) and the file's record of it, leaving
// the file at `path` as it is. One that is not there is no failure.
bool discardInterruptedSave(const std::string& path, std::string* reason,
                            FileSystem& fileSystem = systemFileSystem());

}  // namespace trellwick
