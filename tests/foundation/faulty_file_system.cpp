#include "tests/foundation/faulty_file_system.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <utility>

namespace trellwick::testing {

FaultyFileSystem::FaultyFileSystem(std::vector<Fault> faults) : real_(systemFileSystem()) {
  for (Fault& fault : faults) faults_.push_back({std::move(fault), false});
}

std::vector<std::string> FaultyFileSystem::faultsNotStruck() const {
  std::vector<std::string> names;
  for (const Pending& pending : faults_)
    if (!pending.struck) names.push_back(pending.fault.call);
  return names;
}

bool FaultyFileSystem::called(const std::string& call) const {
  return std::any_of(calls_.begin(), calls_.end(), [&call](const Call& made) { return made.name == call; });
}

const FaultyFileSystem::Fault* FaultyFileSystem::strike(const std::string& call, const std::string& path,
                                                        int flags) {
  calls_.push_back({call, path});
  for (Pending& pending : faults_) {
    if ((pending.struck && !pending.fault.everyCall) || pending.fault.call != call) continue;
    if (pending.fault.on && !pending.fault.on(path, flags)) continue;
    pending.struck = true;
    return &pending.fault;
  }
  return nullptr;
}

const FaultyFileSystem::Fault* FaultyFileSystem::strike(const std::string& call, int fd) {
  auto opened = open_.find(fd);
  return opened == open_.end() ? strike(call, std::string(), 0)
                               : strike(call, opened->second.path, opened->second.flags);
}

int FaultyFileSystem::open(const std::string& path, int flags, mode_t mode, int* fd) {
  if (const Fault* fault = strike("open", path, flags)) return fault->error;
  const int error = real_.open(path, flags, mode, fd);
  if (error == 0) open_[*fd] = {path, flags};
  return error;
}

int FaultyFileSystem::write(int fd, const char* bytes, std::size_t size, std::size_t* written) {
  if (const Fault* fault = strike("write", fd)) {
    if (fault->error != 0) return fault->error;
    size = std::max<std::size_t>(1, size / 2);
  }
  return real_.write(fd, bytes, size, written);
}

int FaultyFileSystem::fsync(int fd) {
  if (const Fault* fault = strike("fsync", fd)) return fault->error;
  return real_.fsync(fd);
}

int FaultyFileSystem::close(int fd) {
  const Fault* fault = strike("close", fd);
  // Closed either way, as close(2) does even when it reports an error.
  open_.erase(fd);
  const int error = real_.close(fd);
  return fault ? fault->error : error;
}

int FaultyFileSystem::fchmod(int fd, mode_t mode) {
  if (const Fault* fault = strike("fchmod", fd)) return fault->error;
  return real_.fchmod(fd, mode);
}

int FaultyFileSystem::fchown(int fd, uid_t owner, gid_t group) {
  if (const Fault* fault = strike("fchown", fd)) return fault->error;
  return real_.fchown(fd, owner, group);
}

int FaultyFileSystem::ftruncate(int fd, off_t size) {
  if (const Fault* fault = strike("ftruncate", fd)) return fault->error;
  return real_.ftruncate(fd, size);
}

int FaultyFileSystem::fallocate(int fd, int mode, off_t offset, off_t length) {
  if (const Fault* fault = strike("fallocate", fd)) {
    if (fault->afterTheCall) real_.fallocate(fd, mode, offset, length);
    return fault->error;
  }
  return real_.fallocate(fd, mode, offset, length);
}

int FaultyFileSystem::lseek(int fd, off_t offset, int whence, off_t* position) {
  if (const Fault* fault = strike("lseek", fd)) return fault->error;
  return real_.lseek(fd, offset, whence, position);
}

int FaultyFileSystem::futimens(int fd, const struct timespec times[2]) {
  if (const Fault* fault = strike("futimens", fd)) return fault->error;
  return real_.futimens(fd, times);
}

int FaultyFileSystem::fstatvfs(int fd, struct statvfs* info) {
  if (const Fault* fault = strike("fstatvfs", fd)) return fault->error;
  const int error = real_.fstatvfs(fd, info);
  if (error == 0 && freeSpace_ && info->f_frsize > 0) info->f_bavail = *freeSpace_ / info->f_frsize;
  return error;
}

int FaultyFileSystem::fstat(int fd, struct stat* info) {
  if (const Fault* fault = strike("fstat", fd)) return fault->error;
  return real_.fstat(fd, info);
}

int FaultyFileSystem::stat(const std::string& path, struct stat* info) {
  if (const Fault* fault = strike("stat", path, 0)) return fault->error;
  return real_.stat(path, info);
}

int FaultyFileSystem::lstat(const std::string& path, struct stat* info) {
  if (const Fault* fault = strike("lstat", path, 0)) return fault->error;
  return real_.lstat(path, info);
}

int FaultyFileSystem::readlink(const std::string& path, std::string* target) {
  if (const Fault* fault = strike("readlink", path, 0)) return fault->error;
  return real_.readlink(path, target);
}

int FaultyFileSystem::realpath(const std::string& path, std::string* resolved) {
  if (const Fault* fault = strike("realpath", path, 0)) return fault->error;
  return real_.realpath(path, resolved);
}

int FaultyFileSystem::faccessat(const std::string& path, int mode) {
  if (const Fault* fault = strike("faccessat", path, 0)) return fault->error;
  return real_.faccessat(path, mode);
}

int FaultyFileSystem::linkat(int fd, const std::string& path) {
  if (const Fault* fault = strike("linkat", fd)) return fault->error;
  return real_.linkat(fd, path);
}

int FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  if (const Fault* fault = strike("rename", from, 0)) return fault->error;
  return real_.rename(from, to);
}

int FaultyFileSystem::unlink(const std::string& path) {
  if (const Fault* fault = strike("unlink", path, 0)) return fault->error;
  return real_.unlink(path);
}

int FaultyFileSystem::listFolder(const std::string& path, std::vector<std::string>* names) {
  if (const Fault* fault = strike("listFolder", path, 0)) return fault->error;
  return real_.listFolder(path, names);
}

int FaultyFileSystem::getrlimit(int resource, struct rlimit* limit) {
  if (const Fault* fault = strike("getrlimit", std::string(), 0)) return fault->error;
  const int error = real_.getrlimit(resource, limit);
  if (error == 0 && resource == RLIMIT_FSIZE && fileSizeLimit_) limit->rlim_cur = *fileSizeLimit_;
  return error;
}

int FaultyFileSystem::llistxattr(const std::string& path, std::vector<std::string>* names) {
  if (const Fault* fault = strike("llistxattr", path, 0)) return fault->error;
  return real_.llistxattr(path, names);
}

int FaultyFileSystem::lgetxattr(const std::string& path, const std::string& name, std::string* value) {
  if (const Fault* fault = strike("lgetxattr", name, 0)) return fault->error;
  return real_.lgetxattr(path, name, value);
}

int FaultyFileSystem::fsetxattr(int fd, const std::string& name, const std::string& value) {
  if (const Fault* fault = strike("fsetxattr", name, 0)) return fault->error;
  return real_.fsetxattr(fd, name, value);
}

int FaultyFileSystem::lremovexattr(const std::string& path, const std::string& name) {
  if (const Fault* fault = strike("lremovexattr", name, 0)) return fault->error;
  return real_.lremovexattr(path, name);
}

int FaultyFileSystem::flock(int fd, int operation) {
  if (const Fault* fault = strike("flock", fd)) return fault->error;
  return real_.flock(fd, operation);
}

int FaultyFileSystem::read(int fd, char* buffer, std::size_t size, std::size_t* got) {
  if (const Fault* fault = strike("read", fd)) {
    if (fault->error != 0) return fault->error;
    size = std::max<std::size_t>(1, size / 2);
  }
  return real_.read(fd, buffer, size, got);
}

}  // namespace trellwick::testing
