#include "platform/foundation/inotify_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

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
// A folder above one that is gone: an entry made or moved into it.
constexpr std::uint32_t kAncestorEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
// A folder above the file's folder: its own move, which takes the file away with it. Added to what
// another member watches of the same folder rather than in place of it.
constexpr std::uint32_t kAboveEvents = IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;

}  // namespace

InotifyWatch::~InotifyWatch() { stop(); }

bool InotifyWatch::watch(const std::string& path) {
  stop();
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  path_ = path;
  watchFolders();
  if (folderWatch_ < 0) {
    stop();
    return false;
  }
  watchFile();
  return true;
}

void InotifyWatch::stop() {
  if (fd_ >= 0) close(fd_);  // the watches end with their descriptor
  fd_ = -1;
  fileWatch_ = -1;
  folderWatch_ = -1;
  targetFolderWatch_ = -1;
  ancestorWatch_ = -1;
  aboveWatches_.clear();
}

bool InotifyWatch::isHeld(int watch) const {
  if (watch == fileWatch_ || watch == folderWatch_ || watch == targetFolderWatch_ || watch == ancestorWatch_)
    return true;
  for (const int above : aboveWatches_)
    if (above == watch) return true;
  return false;
}

void InotifyWatch::take(int& held, int watch) {
  const int before = held;
  held = watch;
  // One folder watched twice (the link's folder is the target's) has one watch for both.
  if (before >= 0 && before != watch && !isHeld(before)) inotify_rm_watch(fd_, before);
}

void InotifyWatch::watchFile() {
  // The same file keeps its watch; another one at the path gets a new watch, and the one before is
  // let go, so that changes of a file moved away are not taken for changes of this one.
  take(fileWatch_, inotify_add_watch(fd_, path_.c_str(), kFileEvents));
}

void InotifyWatch::watchFolders() {
  // The folder the path names, where a lock folder stands and a replace renames; the same folder
  // watched again keeps its watch, and one that another took the place of is let go.
  const std::string folder = folderOfPath(path_);
  const int folderWatch = inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
  take(folderWatch_, folderWatch);
  // Through a symbolic link, the folder of the file it leads to as well: a file deleted and made
  // again there, or a lock folder beside it, is seen too.
  // A link that leads nowhere now (its file deleted, to be made again) keeps the watch of where it led.
  const std::string target = canonicalPath(path_);
  struct stat link {};
  if (target != path_) {
    const std::string targetFolder = folderOfPath(target);
    take(targetFolderWatch_,
         targetFolder != folder ? inotify_add_watch(fd_, targetFolder.c_str(), kFolderEvents) : -1);
  } else if (lstat(path_.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
    take(targetFolderWatch_, -1);
  }
  // While the folder is gone (a restore that removes and makes again a whole tree), the nearest
  // folder above it that stands tells when it, or a folder on the way to it, is made again.
  int ancestor = -1;
  if (folderWatch < 0) {
    for (std::string above = folder; ancestor < 0 && above != "/";) {
      above = folderOfPath(above);
      ancestor = inotify_add_watch(fd_, above.c_str(), kAncestorEvents);
    }
  }
  take(ancestorWatch_, ancestor);
  // While the folder stands, the folders above it, up to the root (which cannot move): a rename of
  // one of them moves the file away as surely as a rename of its own folder.
  std::vector<int> above;
  if (folderWatch >= 0) {
    for (std::string at = folderOfPath(folder); at != "/" && at != "."; at = folderOfPath(at)) {
      const int watch = inotify_add_watch(fd_, at.c_str(), kAboveEvents);
      if (watch >= 0) above.push_back(watch);
    }
  }
  std::vector<int> before = std::move(aboveWatches_);
  aboveWatches_ = std::move(above);
  for (const int watch : before)
    if (!isHeld(watch)) inotify_rm_watch(fd_, watch);
}

bool InotifyWatch::readEvents() {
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
    watchFolders();
    watchFile();
  }
  return any;
}

}  // namespace trellwick
