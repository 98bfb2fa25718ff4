#pragma once

// A file system for the tests of reading and saving: every call goes to the real one, except that chosen
// calls fail, read or write short or report a lowered file size limit. It also tracks the descriptors left
// open, and notes every call made, so that a test can tell how often a file was looked at.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/file_system.h"

namespace trellwick::testing {

class FaultyFileSystem final : public FileSystem {
 public:
  // Which calls a fault hits, from the path the call names or, for a call on a descriptor, the path
  // and flags the descriptor was opened with (0 for calls that open nothing). For the calls on one
  // extended attribute (lgetxattr, fsetxattr), the path is the attribute's name.
  using Selector = std::function<bool(const std::string& path, int flags)>;

  // The first call named `call` ("open", "write", "rename", ...) that `on` selects (any, when empty)
  // fails with `error`. A "write" fault with error 0 writes half of the bytes instead (at least one)
  // and succeeds. A fault strikes once, or every call it selects when `everyCall` is set. A "fallocate"
  // fault `afterTheCall` lets the call take the room and then reports `error`, as a reservation that
  // ran out of room part of the way does.
  struct Fault {
    std::string call;
    int error = 0;
    Selector on = {};
    bool everyCall = false;
    bool afterTheCall = false;
  };

  explicit FaultyFileSystem(std::vector<Fault> faults = {});

  // getrlimit(RLIMIT_FSIZE) reports `bytes` as the soft limit; the real limit stays as it is.
  void reportFileSizeLimit(rlim_t bytes) { fileSizeLimit_ = bytes; }
  // fstatvfs reports `bytes` (rounded down to whole blocks) as the room left to unprivileged users.
  void reportFreeSpace(unsigned long long bytes) { freeSpace_ = bytes; }

  // The faults that have not struck yet, by call name.
  std::vector<std::string> faultsNotStruck() const;
  // How many descriptors opened through this file system are still open.
  std::size_t openDescriptors() const { return open_.size(); }
  // Whether a call of this name was made.
  bool called(const std::string& call) const;

  // One call made: its name, and the path that a fault's selector is given for it (see Selector).
  struct Call {
    std::string name;
    std::string path;
    friend bool operator==(const Call&, const Call&) = default;
  };
  // Every call made, in order.
  const std::vector<Call>& calls() const { return calls_; }

  int open(const std::string& path, int flags, mode_t mode, int* fd) override;
  int write(int fd, const char* bytes, std::size_t size, std::size_t* written) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int fchmod(int fd, mode_t mode) override;
  int fchown(int fd, uid_t owner, gid_t group) override;
  int ftruncate(int fd, off_t size) override;
  int fallocate(int fd, int mode, off_t offset, off_t length) override;
  int lseek(int fd, off_t offset, int whence, off_t* position) override;
  int futimens(int fd, const struct timespec times[2]) override;
  int fstatvfs(int fd, struct statvfs* info) override;
  int fstat(int fd, struct stat* info) override;
  int stat(const std::string& path, struct stat* info) override;
  int lstat(const std::string& path, struct stat* info) override;
  int readlink(const std::string& path, std::string* target) override;
  int realpath(const std::string& path, std::string* resolved) override;
  int faccessat(const std::string& path, int mode) override;
  int linkat(int fd, const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int listFolder(const std::string& path, std::vector<std::string>* names) override;
  int getrlimit(int resource, struct rlimit* limit) override;
  int llistxattr(const std::string& path, std::vector<std::string>* names) override;
  int lgetxattr(const std::string& path, const std::string& name, std::string* value) override;
  int fsetxattr(int fd, const std::string& name, const std::string& value) override;
  // A fault with error 0 makes the read short: half of what was asked, at least one byte.
  int lremovexattr(const std::string& path, const std::string& name) override;
  int read(int fd, char* buffer, std::size_t size, std::size_t* got) override;
  int flock(int fd, int operation) override;

 private:
  struct Opened {
    std::string path;
    int flags = 0;
  };
  struct Pending {
    Fault fault;
    bool struck = false;
  };

  // The fault that strikes this call, if one does (and is then used up).
  const Fault* strike(const std::string& call, const std::string& path, int flags);
  const Fault* strike(const std::string& call, int fd);

  FileSystem& real_;
  std::vector<Pending> faults_;
  std::map<int, Opened> open_;
  std::vector<Call> calls_;
  std::optional<rlim_t> fileSizeLimit_;
  std::optional<unsigned long long> freeSpace_;
};

}  // namespace trellwick::testing
