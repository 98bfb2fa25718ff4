/*
 * Turns each file system operation into a Linux or POSIX call and hands its outcome back as a
 * return value, so callers never depend on errno surviving. Calls that answer only success or
 * failure pass straight through one small helper, while those that answer a count, an offset or a
 * pointer test it themselves and fill the out-parameter only on success. Results of unknown length
 * are read in loops that enlarge the buffer until everything fits. The implementing object holds
 * no data, so one instance serves the whole process.
 */
#include "platform/foundation/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

namespace trellwick {
namespace {

// Takes the call's result directly as its argument, so that nothing runs between the failure and
// the reading of errno. Suits only calls that return 0 on success: a positive count would be taken
// for a failure.
int errorOf(int result) { return result == 0 ? 0 : errno; }

class PosixFileSystem final : public FileSystem {
 public:
  int open(const std::string& path, int flags, mode_t mode, int* fd) override {
    int opened;
    // A signal can interrupt an open that waits, on a FIFO for instance; no descriptor exists
    // then, so trying again leaks nothing.
    do {
      opened = ::open(path.c_str(), flags, mode);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) return errno;
    *fd = opened;
    return 0;
  }

  int write(int fd, const char* bytes, std::size_t size, std::size_t* written) override {
    // A partial write is a success here: if 4096 of 8192 bytes fit, this returns 0 with *written
    // at 4096, and the caller has to send the rest.
    ssize_t wrote = ::write(fd, bytes, size);
    if (wrote < 0) return errno;
    *written = static_cast<std::size_t>(wrote);
    return 0;
  }

  int fsync(int fd) override { return errorOf(::fsync(fd)); }
  // Not retried on EINTR: on Linux the descriptor is released even then, and a second close could
  // close a descriptor another thread has just been given.
  int close(int fd) override { return errorOf(::close(fd)); }
  int fchmod(int fd, mode_t mode) override { return errorOf(::fchmod(fd, mode)); }
  int fchown(int fd, uid_t owner, gid_t group) override { return errorOf(::fchown(fd, owner, group)); }
  int ftruncate(int fd, off_t size) override { return errorOf(::ftruncate(fd, size)); }
  int fallocate(int fd, int mode, off_t offset, off_t length) override {
    return errorOf(::fallocate(fd, mode, offset, length));
  }
  int lseek(int fd, off_t offset, int whence, off_t* position) override {
    const off_t at = ::lseek(fd, offset, whence);
    // Any offset from 0 up is a valid answer, so only a negative one means failure.
    if (at < 0) return errno;
    *position = at;
    return 0;
  }
  int futimens(int fd, const struct timespec times[2]) override { return errorOf(::futimens(fd, times)); }
  int fstatvfs(int fd, struct statvfs* info) override { return errorOf(::fstatvfs(fd, info)); }
  int fstat(int fd, struct stat* info) override { return errorOf(::fstat(fd, info)); }
  int stat(const std::string& path, struct stat* info) override {
    return errorOf(::stat(path.c_str(), info));
  }
  int lstat(const std::string& path, struct stat* info) override {
    return errorOf(::lstat(path.c_str(), info));
  }

  int readlink(const std::string& path, std::string* target) override {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
      ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
      if (length < 0) return errno;
      // readlink cuts a long target silently and adds no NUL. A length that fills the buffer is
      // therefore ambiguous: with 4096 bytes, 4095 is surely whole, but 4096 leads to another try
      // with 8192.
      if (static_cast<std::size_t>(length) < buffer.size()) {
        target->assign(buffer.data(), static_cast<std::size_t>(length));
        return 0;
      }
      buffer.resize(buffer.size() * 2);  // it may have been cut off
    }
  }

  int realpath(const std::string& path, std::string* resolved) override {
    // Given a null buffer, realpath allocates the answer with malloc, so it must be released with
    // free, also when the string assignment throws.
    const std::unique_ptr<char, decltype(&std::free)> answer(::realpath(path.c_str(), nullptr), &std::free);
    if (!answer) return errno;
    *resolved = answer.get();
    return 0;
  }

  int faccessat(const std::string& path, int mode) override {
    return errorOf(::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS));
  }

  int linkat(int fd, const std::string& path) override {
    // Through /proc any user may name an unnamed file; AT_EMPTY_PATH needs a capability, which only
    // serves where /proc is not mounted.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is itself a symbolic link; without AT_SYMLINK_FOLLOW the call would try to
    // link that entry instead of the open file.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int error = errno;
    // ENOENT can also mean that the folder of `path` is missing. The second attempt then fails
    // too, and the first error, saved before errno is overwritten, is returned.
    if (error == ENOENT && ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return error;
  }

  int rename(const std::string& from, const std::string& to) override {
    return errorOf(::rename(from.c_str(), to.c_str()));
  }
  int unlink(const std::string& path) override { return errorOf(::unlink(path.c_str())); }

  int listFolder(const std::string& path, std::vector<std::string>* names) override {
    DIR* folder = ::opendir(path.c_str());
    if (!folder) return errno;
    names->clear();
    int error = 0;
    for (;;) {
      // readdir returns null both at the end and on failure, and only errno tells them apart, so
      // it is cleared before each call. After a failure midway, `names` keeps the entries read so
      // far.
      errno = 0;
      const dirent* entry = ::readdir(folder);
      if (!entry) {
        error = errno;
        break;
      }
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    ::closedir(folder);
    return error;
  }
  int getrlimit(int resource, struct rlimit* limit) override {
    return errorOf(::getrlimit(static_cast<__rlimit_resource_t>(resource), limit));
  }

  int llistxattr(const std::string& path, std::vector<std::string>* names) override {
    std::string list;
    if (int error = readGrowing(
            [&](char* buffer, std::size_t size) { return ::llistxattr(path.c_str(), buffer, size); }, &list);
        error != 0)
      return error;
    names->clear();
    // One NUL-terminated name after another.
    for (std::size_t start = 0; start < list.size();) {
      // For "user.a" and "user.b" the list is 14 bytes: the first name ends at 6, the next starts
      // at 7 and ends at 13, and start 14 ends the loop.
      const std::size_t end = list.find('\0', start);
      const std::size_t stop = end == std::string::npos ? list.size() : end;
      if (stop > start) names->push_back(list.substr(start, stop - start));
      start = stop + 1;
    }
    return 0;
  }

  int lgetxattr(const std::string& path, const std::string& name, std::string* value) override {
    return readGrowing(
        [&](char* buffer, std::size_t size) { return ::lgetxattr(path.c_str(), name.c_str(), buffer, size); },
        value);
  }

  int fsetxattr(int fd, const std::string& name, const std::string& value) override {
    return errorOf(::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0));
  }

  int lremovexattr(const std::string& path, const std::string& name) override {
    return errorOf(::lremovexattr(path.c_str(), name.c_str()));
  }

  // Without LOCK_NB this waits for the lock, and a signal may end the wait with EINTR, which is
  // passed on.
  int flock(int fd, int operation) override { return errorOf(::flock(fd, operation)); }

 private:
  // Calls `read` (a getxattr(2)-like call: bytes into a buffer of a size, the length or -1) with a
  // buffer of the size it asks for, again while the value grows between asking and reading.
  template <typename Read>
  static int readGrowing(Read read, std::string* bytes) {
    for (;;) {
      const ssize_t needed = read(nullptr, 0);
      if (needed < 0) return errno;
      // The extra byte keeps the size above zero for an empty value. A size of 0 would only ask
      // for the length again, so a value grown from 0 to 5 bytes meanwhile would report 5 with
      // nothing copied; with one byte it gives ERANGE and another round.
      std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
      const ssize_t length = read(buffer.data(), buffer.size());
      if (length < 0 && errno == ERANGE) continue;
      if (length < 0) return errno;
      // Uses the length of the second call, since the value may have shrunk after the first.
      bytes->assign(buffer.data(), static_cast<std::size_t>(length));
      return 0;
    }
  }
  int read(int fd, char* buffer, std::size_t size, std::size_t* got) override {
    const ssize_t length = ::read(fd, buffer, size);
    if (length < 0) return errno;
    *got = static_cast<std::size_t>(length);
    return 0;
  }
};

}  // namespace

FileSystem& systemFileSystem() {
  // Built on the first call, once even if several threads arrive together. The caller gets a
  // reference and must not delete it.
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace trellwick
