#include "platform/appkit/responder.h"

#include <QLoggingCategory>
#include <new>

#include "platform/appkit/alert.h"
#include "platform/appkit/control.h"
#include "platform/appkit/document.h"
#include "platform/appkit/window_controller.h"

namespace trellwick {
namespace {

Q_LOGGING_CATEGORY(actionsLog, "trellwick.actions")

// The document an action acts on: the target itself, the document of the window it belongs to, or
// the document of the sender's window. Null for an action of the application as a whole.
Document* documentOf(Responder* target, Control* sender) {
  if (auto* document = dynamic_cast<Document*>(target)) return document;
  if (auto* windowController = dynamic_cast<WindowController*>(target)) return &windowController->document();
  if (auto* control = dynamic_cast<Control*>(target); control && control->windowController())
    return &control->windowController()->document();
  if (sender && sender->windowController()) return &sender->windowController()->document();
  return nullptr;
}

}  // namespace

bool Responder::performAction(const std::string& name, Control* sender, const UserInterfaceItem* item) {
  auto found = actions_.find(name);
  if (found == actions_.end()) return false;
  found->second.run(sender, item ? *item : UserInterfaceItem(name, Text()));
  return true;
}

Text Responder::operationOfAction(const std::string& name) const {
  auto found = actions_.find(name);
  if (found == actions_.end() || found->second.operation.empty()) return u"finish the command in";
  return found->second.operation;
}

std::uint64_t Responder::memoryNeedOfAction(const std::string&) const { return 0; }

bool sendActionToTarget(Responder* target, const std::string& name, Control* sender,
                        const UserInterfaceItem* item) {
  if (target) {
    try {
      Document* document = documentOf(target, sender);
      if (document && target->respondsToAction(name) &&
          !document->hasMemoryFor(target->memoryNeedOfAction(name), target->operationOfAction(name)))
        return true;
      return target->performAction(name, sender, item);
    } catch (const std::bad_alloc&) {
      // What the action built on its way has been freed again while the exception left it.
      Document* document = documentOf(target, sender);
      runNotEnoughMemoryAlert(document, document ? document->fileName() : std::string(),
                              target->operationOfAction(name), kFreeMemoryChangesKept);
      return true;
    }
  }
  if (sender)
    qCWarning(actionsLog, "No responder answers the action %s that %s sent.", name.c_str(),
              sender->identifier().c_str());
  else
    qCWarning(actionsLog, "No responder answers the action %s.", name.c_str());
  return false;
}

bool Responder::validateUserInterfaceItem(UserInterfaceItem&) { return true; }

}  // namespace trellwick
