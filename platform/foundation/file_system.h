#pragma once

// The calls to the file system that reading and saving make, behind an interface, so that each of them can be
// made to fail where the caller's handling of that failure is to be checked. Each call is the POSIX
// call of its name: it returns 0, or the error number (an errno value) it failed with, and gives its
// results through out-parameters. None sets errno for the caller to read.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <string>
#include <vector>

namespace trellwick {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // open(2); on success *fd is the new descriptor. With O_TMPFILE, `path` is the folder to hold an
  // unnamed file (see linkat).
  virtual int open(const std::string& path, int flags, mode_t mode, int* fd) = 0;
  // One write(2) of up to `size` bytes; *written is how many it took, which may be fewer. EINTR is
  // returned like any other error.
  virtual int write(int fd, const char* bytes, std::size_t size, std::size_t* written) = 0;
  virtual int fsync(int fd) = 0;
  // close(2). The descriptor is gone whatever it returns.
  virtual int close(int fd) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
  // fchown(2); -1 for either id leaves it unchanged.
  virtual int fchown(int fd, uid_t owner, gid_t group) = 0;
  virtual int ftruncate(int fd, off_t size) = 0;
  virtual int fallocate(int fd, int mode, off_t offset, off_t length) = 0;
  // lseek(2); *position is the new offset from the start of the file.
  virtual int lseek(int fd, off_t offset, int whence, off_t* position) = 0;
  // futimens(2): times[0] is the access time, times[1] the modification time; UTIME_OMIT leaves one.
  virtual int futimens(int fd, const struct timespec times[2]) = 0;
  // fstatvfs(2): the room on the file system that holds the file open as `fd`.
  virtual int fstatvfs(int fd, struct statvfs* info) = 0;
  virtual int fstat(int fd, struct stat* info) = 0;
  // stat(2) follows symbolic links, lstat(2) does not.
  virtual int stat(const std::string& path, struct stat* info) = 0;
  virtual int lstat(const std::string& path, struct stat* info) = 0;
  // readlink(2), the whole target however long.
  virtual int readlink(const std::string& path, std::string* target) = 0;
  // realpath(3): the absolute path of the file that `path` leads to, every symbolic link, "." and ".."
  // resolved. Fails (ENOENT) where it leads to no file, a link to nowhere among them.
  virtual int realpath(const std::string& path, std::string* resolved) = 0;
  // faccessat(2) with AT_EACCESS: whether the effective user and group may use `path` as `mode` says.
  virtual int faccessat(const std::string& path, int mode) = 0;
  // Gives the unnamed file open as `fd` (made with O_TMPFILE) the name `path`, which must not exist:
  // linkat(2) of the descriptor.
  virtual int linkat(int fd, const std::string& path) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;
  // The names in the folder at `path`, "." and ".." left out, in the order readdir(3) gives them.
  virtual int listFolder(const std::string& path, std::vector<std::string>* names) = 0;
  virtual int getrlimit(int resource, struct rlimit* limit) = 0;
  // The extended attributes of the file at `path` itself, not of where a symbolic link leads. Unlike
  // the f* calls these need no descriptor, so a file that may not be opened for reading can still give
  // its list and its access control list.
  // llistxattr(2): every name, however many.
  virtual int llistxattr(const std::string& path, std::vector<std::string>* names) = 0;
  // lgetxattr(2): the whole value, however long.
  virtual int lgetxattr(const std::string& path, const std::string& name, std::string* value) = 0;
  // fsetxattr(2) with no flags: creates the attribute or replaces its value.
  virtual int fsetxattr(int fd, const std::string& name, const std::string& value) = 0;
  // lremovexattr(2): ENODATA when the file has no such attribute.
  virtual int lremovexattr(const std::string& path, const std::string& name) = 0;
  // read(2): one call, which may read fewer bytes than asked, and none at the end of the file.
  virtual int read(int fd, char* buffer, std::size_t size, std::size_t* got) = 0;
  // flock(2): a lock on the open file that goes with the last descriptor of it, or with the process.
  virtual int flock(int fd, int operation) = 0;
};

// The file system of this process, over the POSIX calls. Lives as long as the process.
FileSystem& systemFileSystem();

}  // namespace trellwick
