#include "platform/foundation/file_saving.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace trellwick {
namespace {

// Linux's own limit on the symbolic links one lookup follows.
constexpr int kMaxSymbolicLinks = 40;
// Tries at a free name before giving up on a folder full of them.
constexpr int kNameAttempts = 100;

// Writing past the file size limit raises SIGXFSZ, which ends the process with the user's changes.
// While it is ignored the write fails with EFBIG instead, which the save reports.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = ::sigaction(SIGXFSZ, &ignore, &old_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (restore_) ::sigaction(SIGXFSZ, &old_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
  bool restore_ = false;
};

// The file a save writes: where the symbolic links lead, and what is there now.
struct Target {
  std::string path;
  std::string folder;
  std::string name;
  bool exists = false;
  struct stat info {};
};

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the symbolic links from `path` to the file they lead to, which need not exist yet (a link
// to nowhere is written through as well). A folder on the way that does not exist is left for the
// writing to report.
int resolve(FileSystem& fileSystem, const std::string& path, Target* target) {
  std::string current = path;
  for (int links = 0; links <= kMaxSymbolicLinks; ++links) {
    struct stat info {};
    const int error = fileSystem.lstat(current, &info);
    if (error != 0 && error != ENOENT) return error;
    if (error == ENOENT || !S_ISLNK(info.st_mode)) {
      target->path = current;
      target->folder = folderOf(current);
      target->name = nameOf(current);
      target->exists = error == 0;
      target->info = info;
      return 0;
    }
    std::string link;
    if (int failed = fileSystem.readlink(current, &link); failed != 0) return failed;
    current = !link.empty() && link.front() == '/' ? link : folderOf(current) + "/" + link;
  }
  return ELOOP;
}

// A name in `folder` for a hidden file beside `name`, different at each call.
std::string temporaryPath(const Target& target) {
  static std::atomic<unsigned long long> counter{0};
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long bits =
      static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(now.tv_sec) << 30) ^
      (static_cast<unsigned long long>(::getpid()) << 12) ^ (++counter * 0x9E3779B97F4A7C15ULL);
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 8; ++i, bits /= 36) suffix += kDigits[bits % 36];
  // Shortened, so that a long name plus the suffix stays within the 255 bytes a name may have.
  return target.folder + "/." + target.name.substr(0, 200) + "-" + suffix + ".tmp";
}

// The new file, open for writing; `path` is empty while it has no name.
struct Temporary {
  int fd = -1;
  std::string path;
};

// Makes the new file in the target's folder with `mode` (less the umask). Unnamed where the file
// system can hold such files, so that nothing is left behind when the process is killed while writing.
int createTemporary(FileSystem& fileSystem, const Target& target, mode_t mode, Temporary* temporary) {
  int error = fileSystem.open(target.folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode, &temporary->fd);
  // Either error says that the file system or the kernel knows no unnamed files.
  if (error != EOPNOTSUPP && error != EISDIR) return error;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string path = temporaryPath(target);
    error = fileSystem.open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode, &temporary->fd);
    if (error == 0) temporary->path = std::move(path);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// Gives the unnamed new file a name, so that it can be renamed over the target.
int nameTemporary(FileSystem& fileSystem, const Target& target, Temporary* temporary) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string path = temporaryPath(target);
    const int error = fileSystem.linkat(temporary->fd, path);
    if (error == 0) temporary->path = std::move(path);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int writeAll(FileSystem& fileSystem, int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t written = 0;
    const int error = fileSystem.write(fd, bytes.data() + done, bytes.size() - done, &written);
    if (error == EINTR) continue;
    if (error != 0) return error;
    // A regular file takes at least one byte or fails; nothing taken would repeat forever.
    if (written == 0) return EIO;
    done += written;
  }
  return 0;
}

// The new file belongs to whoever saved it; give it back to the old owner and group where the process
// may, or at least the group. The save goes on either way.
void giveBackOwner(FileSystem& fileSystem, int fd, const struct stat& original) {
  struct stat now {};
  if (fileSystem.fstat(fd, &now) != 0) return;
  if (now.st_uid == original.st_uid && now.st_gid == original.st_gid) return;
  if (fileSystem.fchown(fd, original.st_uid, original.st_gid) == 0) return;
  if (now.st_gid != original.st_gid) fileSystem.fchown(fd, static_cast<uid_t>(-1), original.st_gid);
}

// Gives the file open as `fd` the mode `original`, its set-user-ID, set-group-ID and sticky bits
// included. Where the system lets the process set only the permission bits (EPERM), the file gets
// those, and the save goes on without the special bits.
int giveBackMode(FileSystem& fileSystem, int fd, mode_t original) {
  int error = fileSystem.fchmod(fd, original & 07777);
  if (error == EPERM && (original & 07000) != 0) error = fileSystem.fchmod(fd, original & 0777);
  return error;
}

// Whether failing to set an extended attribute says only that this file system or this process may not
// hold it, which trying again would not change: the file system keeps no such attributes (EOPNOTSUPP,
// which is ENOTSUP on Linux), the namespace needs a capability (trusted.*, security.*), or a user.*
// attribute needs write permission that the new file's mode does not give its owner.
bool cannotHoldAttribute(int error) { return error == EOPNOTSUPP || error == EPERM || error == EACCES; }

// Copies the extended attributes of the file at `from` (POSIX access control lists among them, as
// system.posix_acl_access) to the file open as `fd`. Attributes that cannot be read or held are left
// out; any other failure is returned, so that the save fails rather than drop an attribute silently.
// Called after the mode is set: setting the mode rewrites the mask entry of an access control list.
int copyAttributes(FileSystem& fileSystem, const std::string& from, int fd) {
  std::vector<std::string> names;
  int error = fileSystem.llistxattr(from, &names);
  if (error == EOPNOTSUPP) return 0;  // the file system keeps none
  if (error != 0) return error;
  for (const std::string& name : names) {
    std::string value;
    error = fileSystem.lgetxattr(from, name, &value);
    // Removed since the listing, or not for this process to read.
    if (error == ENODATA || error == EACCES || error == EPERM) continue;
    if (error != 0) return error;
    error = fileSystem.fsetxattr(fd, name, value);
    if (error != 0 && !cannotHoldAttribute(error)) return error;
  }
  return 0;
}

// The state to record for the file just written at `path`, `written` being what its descriptor saw
// last. Read again from the path, so that it holds what stat(2) gives later, unless another program
// has replaced the file in the meantime: then the next save must see that it changed.
DiskState stateAfterSaving(FileSystem& fileSystem, const std::string& path, const struct stat& written) {
  struct stat now {};
  if (fileSystem.stat(path, &now) == 0 && now.st_dev == written.st_dev && now.st_ino == written.st_ino)
    return DiskState::of(now);
  return DiskState::of(written);
}

// Makes the rename last through a power failure. Best effort: the save has happened either way.
void syncFolder(FileSystem& fileSystem, const std::string& folder) {
  int fd = -1;
  if (fileSystem.open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, &fd) != 0) return;
  fileSystem.fsync(fd);
  fileSystem.close(fd);
}

int replaceThroughTemporary(FileSystem& fileSystem, const Target& target, Temporary temporary,
                            std::string_view bytes, DiskState* saved) {
  int error = writeAll(fileSystem, temporary.fd, bytes);
  // What the old file had comes after the bytes, and the mode after the owner: writing (without
  // CAP_FSETID) and changing the owner both clear the set-user-ID and set-group-ID bits.
  if (error == 0 && target.exists) {
    giveBackOwner(fileSystem, temporary.fd, target.info);
    error = giveBackMode(fileSystem, temporary.fd, target.info.st_mode);
    if (error == 0) error = copyAttributes(fileSystem, target.path, temporary.fd);
  }
  if (error == 0) error = fileSystem.fsync(temporary.fd);
  if (error == 0 && temporary.path.empty()) error = nameTemporary(fileSystem, target, &temporary);
  struct stat written {};
  if (error == 0) error = fileSystem.fstat(temporary.fd, &written);
  // Some file systems report a failed write only here.
  const int closed = fileSystem.close(temporary.fd);
  if (error == 0) error = closed;
  if (error == 0) error = fileSystem.rename(temporary.path, target.path);
  if (error != 0) {
    if (!temporary.path.empty()) fileSystem.unlink(temporary.path);
    return error;
  }
  syncFolder(fileSystem, target.folder);
  *saved = stateAfterSaving(fileSystem, target.path, written);
  return 0;
}

// Overwrites the existing target itself, which keeps its inode and with it every name, the owner, the
// mode and the attributes. A write stopped short would leave it damaged, so nothing is written until it
// is clear that all of `bytes` fit; the old bytes are then overwritten from the start and the file cut
// to the new length, so the room reserved beyond its end is used, not given back.
int writeInPlace(FileSystem& fileSystem, const Target& target, std::string_view bytes, DiskState* saved) {
  struct rlimit limit {};
  if (fileSystem.getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      bytes.size() > limit.rlim_cur)
    return EFBIG;
  int fd = -1;
  int error = fileSystem.open(target.path, O_WRONLY | O_CLOEXEC, 0, &fd);
  if (error != 0) return error;
  const auto size = static_cast<off_t>(bytes.size());
  if (size > 0) {
    error = fileSystem.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
    // The file system cannot reserve room: nothing is known, so the write goes ahead.
    if (error == EOPNOTSUPP || error == ENOSYS) error = 0;
  }
  if (error == 0) error = writeAll(fileSystem, fd, bytes);
  if (error == 0) error = fileSystem.ftruncate(fd, size);
  if (error == 0 && (target.info.st_mode & 07000) != 0) {
    // Writing without CAP_FSETID cleared the set-user-ID bit and that of a group-executable
    // set-group-ID file; put back what the system lets the process. The bytes are saved either way.
    struct stat now {};
    if (fileSystem.fstat(fd, &now) == 0 && (now.st_mode & 07777) != (target.info.st_mode & 07777))
      giveBackMode(fileSystem, fd, target.info.st_mode);
  }
  if (error == 0) error = fileSystem.fsync(fd);
  struct stat written {};
  if (error == 0) error = fileSystem.fstat(fd, &written);
  const int closed = fileSystem.close(fd);
  if (error == 0) error = closed;
  if (error == 0) *saved = stateAfterSaving(fileSystem, target.path, written);
  return error;
}

}  // namespace

bool saveFile(const std::string& path, std::string_view bytes, DiskState* saved, std::string* reason,
              FileSystem& fileSystem) {
  FileSizeSignalIgnored fileSizeSignalIgnored;
  Target target;
  int error = resolve(fileSystem, path, &target);
  if (error == 0 && target.exists) {
    if (S_ISDIR(target.info.st_mode)) {
      error = EISDIR;
    } else if (fileSystem.faccessat(target.path, W_OK) != 0) {
      // Not replaced either, though the folder may allow it: the file's permissions say it is not
      // to be changed.
      *reason = "Existing file " + target.path + " is not writable";
      return false;
    }
  }
  if (error == 0 && target.exists && target.info.st_nlink > 1) {
    // A new file would take only this name: the file's other names would keep the old bytes.
    error = writeInPlace(fileSystem, target, bytes, saved);
  } else if (error == 0) {
    Temporary temporary;
    // The permission bits only: the special bits come once the bytes are written, which would clear
    // them.
    const mode_t mode = target.exists ? target.info.st_mode & 0777 : 0666;
    error = createTemporary(fileSystem, target, mode, &temporary);
    if (error == 0)
      error = replaceThroughTemporary(fileSystem, target, temporary, bytes, saved);
    else if ((error == EACCES || error == EPERM) && target.exists)
      error = writeInPlace(fileSystem, target, bytes, saved);  // the folder lets no file be made in it
  }
  if (error != 0) {
    *reason = std::strerror(error);
    return false;
  }
  return true;
}

}  // namespace trellwick
