#include "platform/appkit/responder.h"

namespace trellwick {

bool Responder::performAction(const std::string& name, Control* sender) {
  auto found = actions_.find(name);
  if (found == actions_.end()) return false;
  found->second(sender);
  return true;
}

bool Responder::respondsToAction(const std::string& name) const { return actions_.count(name) > 0; }

bool Responder::validateUserInterfaceItem(UserInterfaceItem&) { return true; }

}  // namespace trellwick
