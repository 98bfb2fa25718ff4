#include "platform/appkit/file_change_notifier.h"

#include <QSocketNotifier>
#include <QTimer>
#include <utility>

namespace trellwick {

FileChangeNotifier::FileChangeNotifier(std::function<void()> changed)
    : changed_(std::move(changed)), quiet_(std::make_unique<QTimer>()), longest_(std::make_unique<QTimer>()) {
  quiet_->setSingleShot(true);
  quiet_->setInterval(kQuietPeriod);
  longest_->setSingleShot(true);
  longest_->setInterval(kLongestWait);
  // Whichever comes first tells, and the burst is over.
  const auto tell = [this] {
    quiet_->stop();
    longest_->stop();
    changed_();
  };
  QObject::connect(quiet_.get(), &QTimer::timeout, quiet_.get(), tell);
  QObject::connect(longest_.get(), &QTimer::timeout, longest_.get(), tell);
}

FileChangeNotifier::~FileChangeNotifier() { stop(); }

bool FileChangeNotifier::watch(const std::string& path) {
  stop();
  if (!watch_.watch(path)) return false;
  notifier_ = std::make_unique<QSocketNotifier>(watch_.descriptor(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
  return true;
}

void FileChangeNotifier::stop() {
  notifier_.reset();  // before its descriptor closes
  watch_.stop();
  quiet_->stop();
  longest_->stop();
}

void FileChangeNotifier::changedAgainLater() { quiet_->start(); }

void FileChangeNotifier::readEvents() {
  // Each event starts the quiet period again, so that a burst is told of once, after its end.
  if (!watch_.readEvents()) return;
  quiet_->start();
  if (!longest_->isActive()) longest_->start();
}

}  // namespace trellwick
