#pragma once

// Tells when the file at a path has changed and then been still for a moment (kQuietPeriod): a program
// that writes the file in several steps, or saves it by writing another file and renaming it over the
// name, is told of once, after its last step, or kLongestWait after its first when it goes on longer.
// What it watches is InotifyWatch's: the file, through a replace, and the entries of its folder. Runs in
// the main thread's event loop.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/inotify_watch.h"

class QSocketNotifier;
class QTimer;

namespace trellwick {

class FileChangeNotifier {
 public:
  // How long the file must be still before `changed` runs, in milliseconds.
  static constexpr int kQuietPeriod = 300;
  // How long after the first change of a burst `changed` runs at the latest, still or not, so that a
  // folder where other files come and go all the time does not put the look off for good.
  static constexpr int kLongestWait = 3 * kQuietPeriod;

  // `changed` runs in the event loop, once per burst of changes (once per kLongestWait of a burst that
  // goes on).
  explicit FileChangeNotifier(std::function<void()> changed);
  ~FileChangeNotifier();
  FileChangeNotifier(const FileChangeNotifier&) = delete;
  FileChangeNotifier& operator=(const FileChangeNotifier&) = delete;

  // Watches the file at the absolute `path` in place of any before. False when the system gives no
  // watch (see InotifyWatch::watch): nothing is watched then, and nothing is told.
  bool watch(const std::string& path);
  // Ends the watch; a burst not yet told of is forgotten.
  void stop();

  // Runs `changed` once more after a quiet period, as if the file had changed now: for a look at the
  // file that could not be taken when it came.
  void changedAgainLater();

 private:
  void readEvents();

  std::function<void()> changed_;
  InotifyWatch watch_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QTimer> quiet_;
  std::unique_ptr<QTimer> longest_;  // from the first change of a burst
};

}  // namespace trellwick
