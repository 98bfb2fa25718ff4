#pragma once

#include <QObject>
#include <functional>
#include <utility>

namespace trellwick {

// A Qt event filter made of a function: true from the function stops the event there.
class EventFilter : public QObject {
 public:
  explicit EventFilter(std::function<bool(QObject*, QEvent*)> filter) : filter_(std::move(filter)) {}
  bool eventFilter(QObject* watched, QEvent* event) override { return filter_(watched, event); }

 private:
  std::function<bool(QObject*, QEvent*)> filter_;
};

}  // namespace trellwick
