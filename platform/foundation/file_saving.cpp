#include "platform/foundation/file_saving.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/file_path.h"
#include "platform/foundation/file_reading.h"
#include "platform/foundation/file_size_signal.h"

namespace trellwick {
namespace {

// An error number of this file's own, beside errno's: what the save would write over is not a regular
// file (a device, a named pipe, a socket), whose kind the refusal names.
constexpr int kNotRegularFile = -1;

// Linux's own limit on the symbolic links one lookup follows.
constexpr int kMaxSymbolicLinks = 40;
// Tries at a free name before giving up on a folder full of them.
constexpr int kNameAttempts = 100;

// The file a save writes: where the symbolic links lead, and what is there now.
struct Target {
  std::string path;
  std::string folder;
  std::string name;
  bool exists = false;
  struct stat info {};
};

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
      target->folder = folderOfPath(current);
      target->name = lastPathComponent(current);
      target->exists = error == 0;
      target->info = info;
      return 0;
    }
    std::string link;
    if (int failed = fileSystem.readlink(current, &link); failed != 0) return failed;
    current = !link.empty() && link.front() == '/' ? link : folderOfPath(current) + "/" + link;
  }
  return ELOOP;
}

// A name may have 255 bytes. The hidden files beside a file are named "." and its name, then a
// suffix: a temporary file's (kLongestSuffix bytes at most) or the copy's.
constexpr std::size_t kLongestName = 255;
constexpr std::string_view kTemporaryMark = ".trellwick-";  // then kTemporaryDigits, then ".tmp"
constexpr std::size_t kTemporaryDigits = 8;
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::string_view kCopyEnd = ".trellwick-saving";
constexpr std::size_t kLongestSuffix = kTemporaryMark.size() + kTemporaryDigits + kTemporaryEnd.size();
// What a name too long for the suffix keeps of itself, before the hash of the whole.
constexpr std::size_t kShortenedName = 200;
// A temporary file untouched for this long was left by a save that was cut off: a save writes its
// temporary file from start to end and renames it at once.
constexpr time_t kStrayTemporaryAge = 10 * 60;
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The start of the names of the hidden files beside the file `name`: "." and the name, or, for a name
// too long to take a suffix, its first bytes and a hash of it all (FNV-1a), so that two long names
// that begin alike still get hidden files of their own.
std::string hiddenStem(const std::string& name) {
  if (1 + name.size() + kLongestSuffix <= kLongestName) return "." + name;
  unsigned long long hash = 0xcbf29ce484222325ULL;
  for (unsigned char byte : name) hash = (hash ^ byte) * 0x100000001b3ULL;
  std::string hex;
  for (int i = 0; i < 16; ++i, hash >>= 4) hex += kDigits[hash & 0xf];
  std::string stem = ".";
  stem.append(name, 0, kShortenedName).append("-").append(hex);
  return stem;
}

// A name in the target's folder for a hidden temporary file beside it, different at each call.
std::string temporaryPath(const Target& target) {
  static std::atomic<unsigned long long> counter{0};
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long bits =
      static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(now.tv_sec) << 30) ^
      (static_cast<unsigned long long>(::getpid()) << 12) ^ (++counter * 0x9E3779B97F4A7C15ULL);
  std::string suffix;
  for (std::size_t i = 0; i < kTemporaryDigits; ++i, bits /= 36) suffix += kDigits[bits % 36];
  return target.folder + "/" + hiddenStem(target.name) + std::string(kTemporaryMark) + suffix +
         std::string(kTemporaryEnd);
}

std::string copyPathOf(const Target& target) {
  return target.folder + "/" + hiddenStem(target.name) + std::string(kCopyEnd);
}

// Whether `name` is one that temporaryPath gives.
bool isTemporaryName(std::string_view name) {
  if (name.size() < 2 + kLongestSuffix || name.front() != '.' || !name.ends_with(kTemporaryEnd)) return false;
  const std::string_view suffix = name.substr(name.size() - kLongestSuffix, kLongestSuffix);
  if (!suffix.starts_with(kTemporaryMark)) return false;
  const std::string_view digits = suffix.substr(kTemporaryMark.size(), kTemporaryDigits);
  return digits.find_first_not_of(std::string_view(kDigits, 36)) == std::string_view::npos;
}

// A save in place keeps a record on the file itself, in an extended attribute, from the moment its copy
// is there until the file is whole: which file it is (its device and inode, as another program copying
// the file with its attributes makes another), what it holds once the save is complete (the size and a
// hash of the new bytes), and where the copy of its old bytes is. On the file rather than beside one of
// its names, the record is found through each of them; and a save killed after its last byte, whose copy
// was still there, shows as complete. Where the file system keeps no attributes of users, the copy is
// found only beside the name the save was made through, as a save in place cut short.
constexpr std::string_view kRecordAttribute = "user.trellwick.saving";
constexpr std::string_view kRecordStart = "trellwick-saving 1";
constexpr std::string_view kStampAttribute = "user.trellwick.copy-of";

// The stamp of a copy of the file with the look `info`.
std::string stampOf(const struct stat& info) {
  return std::to_string(info.st_dev) + " " + std::to_string(info.st_ino);
}

struct SaveRecord {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  std::string copyPath;
};

// A hash of the bytes to tell the text a save was writing from any other that happens to be as long:
// eight bytes at a step, so that a large file takes little time beside writing it.
std::uint64_t bytesHash(std::string_view bytes) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
  std::uint64_t hash = bytes.size() * kMultiplier;
  std::size_t at = 0;
  const auto mix = [&hash](std::uint64_t word) {
    word *= 0xBF58476D1CE4E5B9ULL;
    word ^= word >> 31;
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  };
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, 8);
    mix(word);
  }
  std::uint64_t last = 0;
  if (at < bytes.size()) std::memcpy(&last, bytes.data() + at, bytes.size() - at);
  mix(last ^ 0xFF);
  hash ^= hash >> 32;
  return hash * 0x94D049BB133111EBULL;
}

std::string recordText(const SaveRecord& record) {
  return std::string(kRecordStart) + "\n" + std::to_string(record.device) + " " +
         std::to_string(record.inode) + " " + std::to_string(record.size) + " " +
         std::to_string(record.hash) + "\n" + record.copyPath;
}

// The record on the file at `target`, when it has one made for this very file that names a copy as a
// save names it (a hidden file of the copy's name), so that an attribute another program wrote cannot
// lead the finder, a restore or a removal to some other file.
std::optional<SaveRecord> recordOf(FileSystem& fileSystem, const std::string& path, const struct stat& info) {
  std::string text;
  if (fileSystem.lgetxattr(path, std::string(kRecordAttribute), &text) != 0) return std::nullopt;
  if (!text.starts_with(kRecordStart) || text.size() <= kRecordStart.size() ||
      text[kRecordStart.size()] != '\n')
    return std::nullopt;
  const std::size_t numbersEnd = text.find('\n', kRecordStart.size() + 1);
  if (numbersEnd == std::string::npos) return std::nullopt;
  SaveRecord record;
  unsigned long long numbers[4] = {};
  const char* at = text.c_str() + kRecordStart.size() + 1;
  for (unsigned long long& number : numbers) {
    char* end = nullptr;
    errno = 0;
    number = std::strtoull(at, &end, 10);
    if (end == at || errno != 0) return std::nullopt;
    at = end;
  }
  if (at != text.c_str() + numbersEnd) return std::nullopt;
  record.device = static_cast<dev_t>(numbers[0]);
  record.inode = static_cast<ino_t>(numbers[1]);
  record.size = numbers[2];
  record.hash = numbers[3];
  record.copyPath = text.substr(numbersEnd + 1);
  const std::string copyName = lastPathComponent(record.copyPath);
  if (record.device != info.st_dev || record.inode != info.st_ino || record.copyPath.empty() ||
      record.copyPath.front() != '/' || copyName.size() <= kCopyEnd.size() + 1 || copyName.front() != '.' ||
      !copyName.ends_with(kCopyEnd))
    return std::nullopt;
  return record;
}

// Removes the temporary files that saves cut off (killed, or the power gone) left in `folder`: named
// as temporaryPath names them, regular files of this user, untouched for kStrayTemporaryAge. A save
// still writing its own is younger. Best effort: the save goes on either way.
void removeStrayTemporaries(FileSystem& fileSystem, const std::string& folder) {
  std::vector<std::string> names;
  if (fileSystem.listFolder(folder, &names) != 0) return;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  for (const std::string& name : names) {
    if (!isTemporaryName(name)) continue;
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (fileSystem.lstat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (now.tv_sec - info.st_mtim.tv_sec >= kStrayTemporaryAge) fileSystem.unlink(path);
  }
}

// A new file beside the target (the one to replace it, or its copy), open for writing; `path` is
// empty while it has no name.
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

// The bytes a save has written of all it writes, told to its listener as they grow.
class WriteCount {
 public:
  WriteCount(const SaveProgress& listener, std::uint64_t total) : listener_(listener), total_(total) {}
  void add(std::size_t bytes) {
    done_ += bytes;
    if (listener_) listener_(done_, total_);
  }

 private:
  const SaveProgress& listener_;
  const std::uint64_t total_;
  std::uint64_t done_ = 0;
};

// Writes all of `bytes` at the descriptor's offset, in pieces of at most kSavePiece, each counted in
// `count` when there is one.
int writeAll(FileSystem& fileSystem, int fd, std::string_view bytes, WriteCount* count = nullptr) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t written = 0;
    const int error =
        fileSystem.write(fd, bytes.data() + done, std::min(bytes.size() - done, kSavePiece), &written);
    if (error == EINTR) continue;
    if (error != 0) return error;
    // A regular file takes at least one byte or fails; nothing taken would repeat forever.
    if (written == 0) return EIO;
    done += written;
    if (count) count->add(written);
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
    // The record of a save in place belongs to the file it was made on, not to its successor.
    if (name == kRecordAttribute || name == kStampAttribute) continue;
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

// Whether `path`, about to be renamed over, is still a regular file, a link to one, or nothing: another
// program may have put a device or a pipe there since the save looked. kNotRegularFile, with its kind in
// *found, when not.
int stillRegularOrMissing(FileSystem& fileSystem, const std::string& path, mode_t* found) {
  struct stat info {};
  int error = fileSystem.lstat(path, &info);
  if (error == 0 && S_ISLNK(info.st_mode)) {
    error = fileSystem.stat(path, &info);
    if (error == ENOENT) return 0;  // a link to nowhere is replaced by the file
  }
  if (error == ENOENT) return 0;
  if (error != 0) return error;
  if (S_ISREG(info.st_mode)) return 0;
  *found = info.st_mode;
  return kNotRegularFile;
}

int replaceThroughTemporary(FileSystem& fileSystem, const Target& target, Temporary temporary,
                            std::string_view bytes, const SaveProgress& progress, DiskState* saved,
                            mode_t* found) {
  WriteCount count(progress, bytes.size());
  int error = writeAll(fileSystem, temporary.fd, bytes, &count);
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
  if (error == 0) error = stillRegularOrMissing(fileSystem, target.path, found);
  if (error == 0) error = fileSystem.rename(temporary.path, target.path);
  if (error != 0) {
    if (!temporary.path.empty()) fileSystem.unlink(temporary.path);
    return error;
  }
  syncFolder(fileSystem, target.folder);
  *saved = stateAfterSaving(fileSystem, target.path, written);
  return 0;
}

// Reads what is left of the file open as `fd` into *bytes, `sizeHint` being how much that should be.
int readAll(FileSystem& fileSystem, int fd, off_t sizeHint, std::string* bytes) {
  std::size_t length = 0;
  try {
    // One byte more than the size, so that the end shows without growing the buffer.
    bytes->assign(static_cast<std::size_t>(std::max<off_t>(sizeHint, 0)) + 1, '\0');
    for (;;) {
      if (length == bytes->size()) bytes->resize(bytes->size() * 2);
      std::size_t got = 0;
      const int error = fileSystem.read(fd, bytes->data() + length, bytes->size() - length, &got);
      if (error == EINTR) continue;
      if (error != 0) return error;
      if (got == 0) break;
      length += got;
    }
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  bytes->resize(length);
  return 0;
}

bool cannotReserve(int error) { return error == EOPNOTSUPP || error == ENOSYS; }

// Removes the target's hidden copy, if there is one, once the file is whole.
void removeCopy(FileSystem& fileSystem, const Target& target) {
  if (fileSystem.unlink(copyPathOf(target)) == 0) syncFolder(fileSystem, target.folder);
}

// Whether the hidden copy with the look `copy` may be taken as one of the file with the look `file`:
// a regular file of this user or of the file's owner. Another user who may write in the folder must
// not be able to offer the file other bytes, nor have a save remove a file of theirs.
bool mayBeCopyOf(const struct stat& copy, const struct stat* file) {
  return S_ISREG(copy.st_mode) && (copy.st_uid == ::geteuid() || (file && copy.st_uid == file->st_uid));
}

// Removes the copy at `copyPath` if it may be that of the file with the look `file`: stamped for it
// (see InPlaceSave::writeCopy), where a record named it, since a record another program wrote could
// name any file; and only while no save holds its lock, so that a copy a save has just made in its
// place is left to that save.
void removeCopyAt(FileSystem& fileSystem, const std::string& copyPath, const struct stat& file,
                  bool namedByRecord) {
  struct stat copy {};
  if (fileSystem.lstat(copyPath, &copy) != 0 || !mayBeCopyOf(copy, &file)) return;
  if (namedByRecord) {
    std::string stamp;
    if (copy.st_dev != file.st_dev ||
        fileSystem.lgetxattr(copyPath, std::string(kStampAttribute), &stamp) != 0 || stamp != stampOf(file))
      return;
  }
  int fd = -1;
  if (fileSystem.open(copyPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, &fd) != 0) return;
  struct stat opened {};
  if (fileSystem.fstat(fd, &opened) == 0 && opened.st_ino == copy.st_ino && opened.st_dev == copy.st_dev &&
      fileSystem.flock(fd, LOCK_EX | LOCK_NB) == 0 && fileSystem.unlink(copyPath) == 0)
    syncFolder(fileSystem, folderOfPath(copyPath));
  fileSystem.close(fd);
}

// Overwrites the existing target itself, which keeps its inode and with it every name, the owner, the
// mode and the attributes (see saveFile for the steps and what each failure leaves). When `restoring`,
// the bytes are those of the target's hidden copy, which protects the write: no copy is made, the
// file's present bytes are not kept, and the copy stays whatever fails.
class InPlaceSave {
 public:
  InPlaceSave(FileSystem& fileSystem, const Target& target, std::string_view bytes, bool restoring,
              const SaveProgress& progress, mode_t* found)
      : fileSystem_(fileSystem),
        target_(target),
        bytes_(bytes),
        restoring_(restoring),
        progress_(progress),
        found_(found) {}
  InPlaceSave(const InPlaceSave&) = delete;
  InPlaceSave& operator=(const InPlaceSave&) = delete;

  int run(DiskState* saved);

 private:
  int open();
  int makeCopy();
  int reserveRoom();
  int writeCopy(WriteCount& count);
  int nameCopy();
  void keepRecord();
  int overwrite(WriteCount& count);
  bool putBack();

  FileSystem& fileSystem_;
  const Target& target_;
  const std::string_view bytes_;
  const bool restoring_;
  const SaveProgress& progress_;
  mode_t* const found_;  // what was opened, when it was not a regular file
  int fd_ = -1;
  struct stat before_ {};
  struct stat written_ {};
  std::string previous_;    // the file's old bytes
  Temporary copy_;          // the copy while it is made: fd -1 where the folder lets none be made
  bool copyNamed_ = false;  // the copy is there under its own name
  bool touched_ = false;    // room reserved in the file, or its bytes written
  bool overwriting_ = false;
  bool recordKept_ = false;  // the file holds the record of this save
};

int InPlaceSave::run(DiskState* saved) {
  struct rlimit limit {};
  if (fileSystem_.getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      bytes_.size() > limit.rlim_cur)
    return EFBIG;
  int error = open();
  if (error == 0 && !restoring_) error = makeCopy();
  if (error == 0) error = reserveRoom();
  WriteCount count(progress_, (copy_.fd >= 0 ? previous_.size() : 0) + bytes_.size());
  if (error == 0 && copy_.fd >= 0) error = writeCopy(count);
  if (error == 0 && copyNamed_) keepRecord();
  if (error == 0) error = overwrite(count);
  if (!copy_.path.empty()) fileSystem_.unlink(copy_.path);
  if (error != 0 && putBack()) {
    if (copyNamed_) removeCopy(fileSystem_, target_);
    if (recordKept_) fileSystem_.lremovexattr(target_.path, std::string(kRecordAttribute));
    struct stat now {};
    if (touched_ && fileSystem_.fstat(fd_, &now) == 0)
      *saved = stateAfterSaving(fileSystem_, target_.path, now);
  }
  // Only now, the file whole again or complete, does the copy's lock go (and an unnamed copy not
  // linked yet with it).
  if (copy_.fd >= 0) fileSystem_.close(copy_.fd);
  if (fd_ >= 0) {
    const int closed = fileSystem_.close(fd_);
    if (error == 0) error = closed;
  }
  if (error == 0) *saved = stateAfterSaving(fileSystem_, target_.path, written_);
  return error;
}

int InPlaceSave::open() {
  // Another program may have put a pipe or a device at the path since the save looked: O_NONBLOCK keeps
  // the open from waiting for a pipe's other end, O_NOCTTY a terminal from becoming this process's, and
  // what was opened is looked at before a byte of it is read or written. (A device put there in the
  // moment between the look and the open is opened, which some devices act on; no call closes that.)
  int error = fileSystem_.open(target_.path,
                               (restoring_ ? O_WRONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0, &fd_);
  if (error != 0) {
    fd_ = -1;
    // A pipe with no reader refuses a writer that will not wait, and a device may have no driver.
    struct stat now {};
    if ((error == ENXIO || error == ENODEV) && fileSystem_.lstat(target_.path, &now) == 0 &&
        !S_ISREG(now.st_mode)) {
      *found_ = now.st_mode;
      return kNotRegularFile;
    }
    return error;
  }
  error = fileSystem_.fstat(fd_, &before_);
  if (error == 0 && !S_ISREG(before_.st_mode)) {
    *found_ = before_.st_mode;
    fileSystem_.close(fd_);
    fd_ = -1;
    return kNotRegularFile;
  }
  if (error == 0 && !restoring_) error = readAll(fileSystem_, fd_, before_.st_size, &previous_);
  return error;
}

int InPlaceSave::makeCopy() {
  // Readable and writable by those the file is; the file's bytes are no more open in it.
  const int error = createTemporary(fileSystem_, target_, before_.st_mode & 0666, &copy_);
  // Locked before it has its name, and until the save is done: the lock tells an open of the file by
  // another process that this save is alive and writing, where a copy whose lock went with its process
  // is one of a save cut short. Best effort: a file system that takes no locks leaves the copy as it is.
  if (error == 0) fileSystem_.flock(copy_.fd, LOCK_EX | LOCK_NB);
  if (error == EACCES || error == EPERM) {
    // The folder lets no file be made in it (which is why this save is in place): previous_ alone
    // keeps the old bytes.
    copy_ = Temporary{};
    return 0;
  }
  if (error != 0) copy_ = Temporary{};
  return error;
}

int InPlaceSave::reserveRoom() {
  const auto newSize = static_cast<off_t>(bytes_.size());
  bool countCopy = false;
  bool countFile = false;
  if (copy_.fd >= 0 && before_.st_size > 0) {
    const int error = fileSystem_.fallocate(copy_.fd, FALLOC_FL_KEEP_SIZE, 0, before_.st_size);
    if (cannotReserve(error))
      countCopy = true;
    else if (error != 0)
      return error;
  }
  if (newSize > 0) {
    // Even a reservation that fails may have taken some of the room: it is given back on failure.
    touched_ = true;
    const int error = fileSystem_.fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, newSize);
    if (cannotReserve(error))
      countFile = true;
    else if (error != 0)
      return error;
  }
  if (!countCopy && !countFile) return 0;
  // The file system cannot reserve room: what it reports free must hold what is not reserved.
  struct statvfs room {};
  if (const int error = fileSystem_.fstatvfs(fd_, &room); error != 0) return error;
  if (room.f_blocks == 0) return 0;  // it tells nothing of its size: the write finds out
  const unsigned long long block = room.f_frsize ? room.f_frsize : (room.f_bsize ? room.f_bsize : 1);
  const auto blocksFor = [block](unsigned long long bytes) { return (bytes + block - 1) / block; };
  unsigned long long needed = 0;
  if (countCopy) needed += blocksFor(static_cast<unsigned long long>(before_.st_size));
  if (countFile) {
    const unsigned long long has = static_cast<unsigned long long>(before_.st_blocks) * 512 / block;
    const unsigned long long wants = blocksFor(bytes_.size());
    if (wants > has) needed += wants - has;
  }
  return needed > room.f_bavail ? ENOSPC : 0;
}

int InPlaceSave::writeCopy(WriteCount& count) {
  int error = writeAll(fileSystem_, copy_.fd, previous_, &count);
  // Which file the copy is of, on the copy itself: a record on the file is taken only when it names a
  // copy stamped for that very file. Best effort, as the record.
  if (error == 0) fileSystem_.fsetxattr(copy_.fd, std::string(kStampAttribute), stampOf(before_));
  if (error == 0) error = fileSystem_.fsync(copy_.fd);
  if (error == 0) error = nameCopy();
  // Its name must last before the file changes. Best effort where the folder cannot be opened.
  if (error == 0) syncFolder(fileSystem_, target_.folder);
  return error;
}

int InPlaceSave::nameCopy() {
  const std::string copyPath = copyPathOf(target_);
  int error = 0;
  if (copy_.path.empty()) {
    error = fileSystem_.linkat(copy_.fd, copyPath);
    if (error == EEXIST) {
      // A copy left by an earlier save that was cut short: this save's copy holds what the file holds
      // now, which the user chose to save over.
      error = fileSystem_.unlink(copyPath);
      if (error == 0 || error == ENOENT) error = fileSystem_.linkat(copy_.fd, copyPath);
    }
  } else {
    error = fileSystem_.rename(copy_.path, copyPath);
    if (error == 0) copy_.path.clear();
  }
  if (error == 0) copyNamed_ = true;
  return error;
}

// The record of this save on the file, before its first byte changes (see SaveRecord). Best effort:
// without it the copy is still found beside the name saved through.
void InPlaceSave::keepRecord() {
  // A copy that a save cut short through another name left holds older bytes than this save's copy,
  // which holds the file as the user chose to save over it: it goes once this record names the newer.
  const std::optional<SaveRecord> earlier = recordOf(fileSystem_, target_.path, before_);
  const SaveRecord record{before_.st_dev, before_.st_ino, bytes_.size(), bytesHash(bytes_),
                          copyPathOf(target_)};
  // Not synced by itself: the file's sync after its bytes takes it to the disk with them. A process
  // killed on the way leaves it in the kernel's hands, which is what the record is for.
  recordKept_ = fileSystem_.fsetxattr(fd_, std::string(kRecordAttribute), recordText(record)) == 0;
  if (recordKept_ && earlier && earlier->copyPath != record.copyPath)
    removeCopyAt(fileSystem_, earlier->copyPath, before_, true);
}

int InPlaceSave::overwrite(WriteCount& count) {
  const auto newSize = static_cast<off_t>(bytes_.size());
  off_t start = 0;
  int error = fileSystem_.lseek(fd_, 0, SEEK_SET, &start);
  if (error != 0) return error;
  touched_ = true;
  overwriting_ = true;
  error = writeAll(fileSystem_, fd_, bytes_, &count);
  if (error == 0) error = fileSystem_.fsync(fd_);
  if (error == 0) error = fileSystem_.ftruncate(fd_, newSize);
  if (error == 0 && (target_.info.st_mode & 07000) != 0) {
    // Writing without CAP_FSETID cleared the set-user-ID bit and that of a group-executable
    // set-group-ID file; put back what the system lets the process. The bytes are saved either way.
    struct stat now {};
    if (fileSystem_.fstat(fd_, &now) == 0 && (now.st_mode & 07777) != (target_.info.st_mode & 07777))
      giveBackMode(fileSystem_, fd_, target_.info.st_mode);
  }
  if (error == 0) error = fileSystem_.fsync(fd_);
  if (error == 0) error = fileSystem_.fstat(fd_, &written_);
  return error;
}

// After a failure: the old bytes back, and the size, blocks and modification time the file had. True
// when the file is whole again (it may then lose its copy).
bool InPlaceSave::putBack() {
  if (fd_ < 0) return true;
  bool whole = !overwriting_;
  if (overwriting_ && !restoring_) {
    off_t start = 0;
    whole = fileSystem_.lseek(fd_, 0, SEEK_SET, &start) == 0 && writeAll(fileSystem_, fd_, previous_) == 0;
  }
  if (!touched_) return whole;
  const off_t end = std::max(before_.st_size, static_cast<off_t>(bytes_.size()));
  // Most file systems free what lies past the end this way; ext4 ignores a hole past the end, but
  // frees the blocks there when the file is cut to its size, even an unchanged one.
  if (end > before_.st_size)
    fileSystem_.fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, before_.st_size,
                          end - before_.st_size);
  if (fileSystem_.ftruncate(fd_, before_.st_size) != 0 && overwriting_) whole = false;
  const struct timespec times[2] = {{0, UTIME_OMIT}, before_.st_mtim};
  fileSystem_.futimens(fd_, times);
  if (fileSystem_.fsync(fd_) != 0) whole = false;
  return whole;
}

// Saves `bytes` as the file at `path` (see saveFile); `restoring` as for InPlaceSave.
bool save(const std::string& path, std::string_view bytes, bool restoring, const SaveProgress& progress,
          DiskState* saved, std::string* reason, FileSystem& fileSystem) {
  FileSizeSignalIgnored fileSizeSignalIgnored;
  Target target;
  int error = resolve(fileSystem, path, &target);
  mode_t found = 0;
  if (error == 0 && target.exists) {
    if (S_ISDIR(target.info.st_mode)) {
      error = EISDIR;
    } else if (!S_ISREG(target.info.st_mode)) {
      // A new file renamed over a device, a pipe or a socket would take its name, and a save in place
      // would write into it or wait on it: neither is a file of the user's settings.
      found = target.info.st_mode;
      error = kNotRegularFile;
    } else if (fileSystem.faccessat(target.path, W_OK) != 0) {
      // Not replaced either, though the folder may allow it: the file's permissions say it is not
      // to be changed.
      *reason = "Existing file " + target.path + " is not writable";
      return false;
    }
  }
  if (error == 0) removeStrayTemporaries(fileSystem, target.folder);
  // A save cut short through another name of the file left its copy there: once this save is complete,
  // that copy holds older bytes than the file, and goes.
  const std::optional<SaveRecord> earlier =
      error == 0 && target.exists ? recordOf(fileSystem, target.path, target.info) : std::nullopt;
  if (error == 0 && target.exists && target.info.st_nlink > 1) {
    // A new file would take only this name: the file's other names would keep the old bytes.
    error = InPlaceSave(fileSystem, target, bytes, restoring, progress, &found).run(saved);
  } else if (error == 0) {
    Temporary temporary;
    // The permission bits only: the special bits come once the bytes are written, which would clear
    // them.
    const mode_t mode = target.exists ? target.info.st_mode & 0777 : 0666;
    error = createTemporary(fileSystem, target, mode, &temporary);
    if (error == 0)
      error = replaceThroughTemporary(fileSystem, target, temporary, bytes, progress, saved, &found);
    else if ((error == EACCES || error == EPERM) && target.exists)  // the folder lets no file be made in it
      error = InPlaceSave(fileSystem, target, bytes, restoring, progress, &found).run(saved);
  }
  if (error == kNotRegularFile) {
    *reason =
        target.path + " is not a regular file but " + fileKindName(found) + "; nothing was written to it.";
    return false;
  }
  if (error != 0) {
    *reason = std::strerror(error);
    return false;
  }
  removeCopy(fileSystem, target);
  if (earlier && earlier->copyPath != copyPathOf(target))
    removeCopyAt(fileSystem, earlier->copyPath, target.info, true);
  // The record, this save's or an earlier one's, only once no copy is left for it to name. A file
  // replaced through a new one has none. Its removal moves the file's status-change time, which the
  // state recorded must hold.
  if (target.exists && fileSystem.lremovexattr(target.path, std::string(kRecordAttribute)) == 0) {
    struct stat now {};
    if (fileSystem.stat(target.path, &now) == 0 && now.st_dev == saved->device && now.st_ino == saved->inode)
      *saved = DiskState::of(now);
  }
  return true;
}

}  // namespace

bool saveFile(const std::string& path, std::string_view bytes, DiskState* saved, std::string* reason,
              FileSystem& fileSystem) {
  return save(path, bytes, false, SaveProgress(), saved, reason, fileSystem);
}

bool saveFile(const std::string& path, std::string_view bytes, DiskState* saved, std::string* reason,
              const SaveProgress& progress, FileSystem& fileSystem) {
  return save(path, bytes, false, progress, saved, reason, fileSystem);
}

std::string savingCopyPath(const std::string& path, FileSystem& fileSystem) {
  Target target;
  if (resolve(fileSystem, path, &target) != 0) {
    target.folder = folderOfPath(path);
    target.name = lastPathComponent(path);
  }
  return copyPathOf(target);
}

namespace {

// The hidden copy of a save in place of the file at `target` (whose look is known) that was not seen
// to end: the one its record names, the newest, else the one beside this name. Nothing when there is
// none that may be the file's (mayBeCopyOf).
struct FoundCopy {
  std::string path;
  struct stat info {};
  std::optional<SaveRecord> record;  // the file's record, when it names this copy
};
std::optional<FoundCopy> findCopy(FileSystem& fileSystem, const Target& target) {
  std::optional<SaveRecord> record;
  if (target.exists && S_ISREG(target.info.st_mode)) record = recordOf(fileSystem, target.path, target.info);
  const struct stat* file = target.exists ? &target.info : nullptr;
  FoundCopy found;
  std::string stamp;
  // The copy a record names is taken only when it is stamped for this very file, on its device: a
  // record another program wrote cannot lead a restore to another file's bytes, nor a save to remove
  // another file.
  if (record && fileSystem.lstat(record->copyPath, &found.info) == 0 && mayBeCopyOf(found.info, file) &&
      found.info.st_dev == target.info.st_dev &&
      fileSystem.lgetxattr(record->copyPath, std::string(kStampAttribute), &stamp) == 0 &&
      stamp == stampOf(target.info)) {
    found.path = record->copyPath;
    found.record = std::move(record);
    return found;
  }
  found.path = copyPathOf(target);
  if (fileSystem.lstat(found.path, &found.info) != 0 || !mayBeCopyOf(found.info, file)) return std::nullopt;
  return found;
}

// How long an open waits for a save of the file by another process to end before it reads the file
// as it stands, asking nothing.
constexpr long kSavingWaitMilliseconds = 3000;

// Whether the copy at `copyPath` is locked by a save still running (see InPlaceSave::makeCopy),
// waiting up to `waitMilliseconds` for it to end.
bool stillSaving(FileSystem& fileSystem, const std::string& copyPath, long waitMilliseconds) {
  int fd = -1;
  if (fileSystem.open(copyPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, &fd) != 0) return false;
  bool saving = false;
  for (long waited = 0;; waited += 20) {
    const int error = fileSystem.flock(fd, LOCK_SH | LOCK_NB);
    saving = error == EWOULDBLOCK;
    if (!saving || waited >= waitMilliseconds) break;
    const struct timespec pause = {0, 20'000'000L};
    ::nanosleep(&pause, nullptr);
  }
  fileSystem.close(fd);  // and with it any lock this took
  return saving;
}

// findInterruptedSave of `target`, whose folder and name are known; `looked` tells whether what is there
// (exists, info) is known too, or is to be looked at here.
bool findInterruptedSaveOf(FileSystem& fileSystem, Target target, bool looked, long waitMilliseconds) {
  if (!looked) {
    // The file is looked at only when there may be a copy: beside this name, or named by its record.
    std::string record;
    struct stat copy {};
    if (fileSystem.lgetxattr(target.path, std::string(kRecordAttribute), &record) != 0 &&
        fileSystem.lstat(copyPathOf(target), &copy) != 0)
      return false;
    const int error = fileSystem.lstat(target.path, &target.info);
    if (error != 0 && error != ENOENT) return false;
    target.exists = error == 0;
  }
  const std::optional<FoundCopy> copy = findCopy(fileSystem, target);
  if (!copy) return false;
  if (waitMilliseconds > 0 && stillSaving(fileSystem, copy->path, 0)) {
    // Another process is saving the file now: what it leaves is looked at once it is done. One that
    // takes longer than the wait is left to it: the file is read as it stands, and its watch tells of
    // the change when the save ends.
    if (stillSaving(fileSystem, copy->path, waitMilliseconds)) return false;
    return findInterruptedSaveOf(fileSystem, std::move(target), false, 0);
  }
  if (!target.exists || !S_ISREG(target.info.st_mode)) return true;
  const auto size = static_cast<std::uint64_t>(target.info.st_size);
  const bool mayBeComplete = copy->record && copy->record->size == size;
  const bool mayBeUntouched = copy->info.st_size == target.info.st_size;
  if (mayBeComplete || mayBeUntouched) {
    constexpr std::uint64_t kAnySize = std::numeric_limits<std::uint64_t>::max();
    FileBytes fileBytes;
    FileReadFailure failure;
    if (fileBytes.read(target.path, kAnySize, &failure, fileSystem)) {
      // Killed after its last byte was written, the copy not yet removed: the save is complete.
      bool settled = mayBeComplete && bytesHash(fileBytes.bytes()) == copy->record->hash;
      // Cut short before it wrote to the file: nothing to offer back either.
      FileBytes copyBytes;
      if (!settled && mayBeUntouched && copyBytes.read(copy->path, kAnySize, &failure, fileSystem))
        settled = fileBytes.bytes() == copyBytes.bytes();
      if (settled) {
        removeCopyAt(fileSystem, copy->path, target.info, copy->record.has_value());
        // The record, once no copy is left for it to name.
        if (copy->record) fileSystem.lremovexattr(target.path, std::string(kRecordAttribute));
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool findInterruptedSave(const std::string& path, FileSystem& fileSystem) {
  Target target;
  if (resolve(fileSystem, path, &target) != 0) return false;
  return findInterruptedSaveOf(fileSystem, std::move(target), true, kSavingWaitMilliseconds);
}

bool findInterruptedSaveOfResolvedPath(const std::string& resolvedPath, FileSystem& fileSystem) {
  Target target;
  target.path = resolvedPath;
  target.folder = folderOfPath(resolvedPath);
  target.name = lastPathComponent(resolvedPath);
  return findInterruptedSaveOf(fileSystem, std::move(target), false, kSavingWaitMilliseconds);
}

bool restoreInterruptedSave(const std::string& path, std::string* reason, FileSystem& fileSystem) {
  Target target;
  if (const int error = resolve(fileSystem, path, &target); error != 0) {
    *reason = std::strerror(error);
    return false;
  }
  const std::optional<FoundCopy> found = findCopy(fileSystem, target);
  FileBytes copy;
  FileReadFailure failure;
  if (!found) {
    *reason = std::strerror(ENOENT);
    return false;
  }
  if (!copy.read(found->path, std::numeric_limits<std::uint64_t>::max(), &failure, fileSystem)) {
    *reason = failure.reason;
    return false;
  }
  DiskState saved;
  // The save removes the copy once the file holds its bytes again, beside this name or, by the file's
  // record, beside another.
  return save(path, copy.bytes(), true, SaveProgress(), &saved, reason, fileSystem);
}

bool discardInterruptedSave(const std::string& path, std::string* reason, FileSystem& fileSystem) {
  Target target;
  int error = resolve(fileSystem, path, &target);
  const std::optional<FoundCopy> found = error == 0 ? findCopy(fileSystem, target) : std::nullopt;
  if (error == 0) error = found ? fileSystem.unlink(found->path) : ENOENT;
  if (error == ENOENT) return true;
  if (error != 0) {
    *reason = std::strerror(error);
    return false;
  }
  syncFolder(fileSystem, folderOfPath(found->path));
  if (target.exists) fileSystem.lremovexattr(target.path, std::string(kRecordAttribute));
  return true;
}

}  // namespace trellwick
