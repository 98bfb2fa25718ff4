#pragma once

// A watch of one file by its path, over inotify: the file itself (through a symbolic link, its target)
// and the folder that holds it. So it sees a change of the file's bytes or metadata, its replacement by
// another file (a rename over its name, as a safe save does), its deletion or move, a file made again
// at its name, and any entry made or removed in its folder (a lock folder beside it), and, through a
// symbolic link, in the folder of the file it leads to. A folder removed and made again is watched
// again once it is back, and a folder above it renamed (which moves the file away) is seen too. It sees that
// something happened, not what: the caller looks at the file itself (DiskState). No event loop of its
// own: the caller waits for descriptor() to be readable, then calls readEvents.

#include <string>
#include <vector>

namespace trellwick {

class InotifyWatch {
 public:
  InotifyWatch() = default;
  ~InotifyWatch();
  InotifyWatch(const InotifyWatch&) = delete;
  InotifyWatch& operator=(const InotifyWatch&) = delete;

  // Watches the file at the absolute `path`, ending any earlier watch. The folder must exist; the
  // file need not (its folder shows when it comes). False when the system gives no watch (no folder,
  // too many watches); nothing is watched then.
  bool watch(const std::string& path);
  // Ends the watch; descriptor() is -1 after it.
  void stop();

  // Readable when there are events to read; -1 while nothing is watched.
  int descriptor() const { return fd_; }

  // Reads every event that has come, without waiting: true when there was one. Then watches the file
  // that the path names now, which a replace or a new file has made another one than before.
  bool readEvents();

 private:
  void watchFile();
  void watchFolders();
  // Holds `watch` in `held`, letting go of the watch it held unless another member holds it too.
  void take(int& held, int watch);
  // Whether a member other than the folders above holds `watch`, or one of those above does.
  bool isHeld(int watch) const;

  int fd_ = -1;
  int fileWatch_ = -1;          // -1 while no file is at the path
  int folderWatch_ = -1;        // -1 while the folder is gone
  int targetFolderWatch_ = -1;  // the folder of the file a symbolic link leads to, when another
  int ancestorWatch_ = -1;      // while the folder is gone, the nearest folder above it
  std::vector<int> aboveWatches_;  // while the folder stands, each folder above it, for its move
  std::string path_;
};

}  // namespace trellwick
