#include "platform/foundation/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/foundation/file_path.h"

namespace trellwick {
namespace {

// The file's own changes: its bytes, its metadata (a link count that drops when it is replaced or
// deleted, a touch), and its end or move. A symbolic link is followed to the file it leads to.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
// The folder's entries: a file made, removed or renamed in it, and the folder's own end or move. Writes
// to the other files of the folder are not among them.
constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;

}  // namespace

FileWatch::~FileWatch() { stop(); }

bool FileWatch::watch(const std::string& path, std::string* reason) {
  stop();
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  path_ = path;
  folderWatch_ = inotify_add_watch(fd_, folderOfPath(path).c_str(), kFolderEvents);
  if (folderWatch_ < 0) {
    if (reason) *reason = std::strerror(errno);
    stop();
    return false;
  }
  watchFile();
  return true;
}

void FileWatch::stop() {
  if (fd_ >= 0) close(fd_);  // the watches end with their descriptor
  fd_ = -1;
  fileWatch_ = -1;
  folderWatch_ = -1;
}

void FileWatch::watchFile() {
  // The same file keeps its watch; another one at the path gets a new watch, and the one before is
  // let go, so that changes of a file moved away are not taken for changes of this one.
  const int watch = inotify_add_watch(fd_, path_.c_str(), kFileEvents);
  if (fileWatch_ >= 0 && watch != fileWatch_) inotify_rm_watch(fd_, fileWatch_);
  fileWatch_ = watch;
}

bool FileWatch::readEvents() {
  if (fd_ < 0) return false;
  bool any = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EAGAIN: no more events for now
    // A watch let go tells so (IN_IGNORED); that is no change of the file.
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      if (!(event.mask & IN_IGNORED)) any = true;
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  if (any) {
    // A folder put back at its path, or the file, is watched again.
    const int folder = inotify_add_watch(fd_, folderOfPath(path_).c_str(), kFolderEvents);
    if (folder >= 0 && folder != folderWatch_) {
      if (folderWatch_ >= 0) inotify_rm_watch(fd_, folderWatch_);
      folderWatch_ = folder;
    }
    watchFile();
  }
  return any;
}

}  // namespace trellwick
