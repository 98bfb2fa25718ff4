#include "platform/appkit/responder.h"

#include <QLoggingCategory>

#include "platform/appkit/control.h"

namespace trellwick {
namespace {

Q_LOGGING_CATEGORY(actionsLog, "trellwick.actions")

}  // namespace

bool Responder::performAction(const std::string& name, Control* sender) {
  auto found = actions_.find(name);
  if (found == actions_.end()) return false;
  found->second(sender);
  return true;
}

bool sendActionToTarget(Responder* target, const std::string& name, Control* sender) {
  if (target) return target->performAction(name, sender);
  if (sender)
    qCWarning(actionsLog, "No responder answers the action %s that %s sent.", name.c_str(),
              sender->identifier().c_str());
  else
    qCWarning(actionsLog, "No responder answers the action %s.", name.c_str());
  return false;
}

bool Responder::validateUserInterfaceItem(UserInterfaceItem&) { return true; }

}  // namespace trellwick
