#pragma once

// Actions: a control (or a menu command) sends an action, a name such as "editAddNewLine:", along a
// chain of responders: the text field that has the keyboard focus, the window controller, its
// document, the application's delegate, the shared document controller, the application. The first
// responder that knows the name runs it; a text field passes Undo and Redo on while it has nothing of
// its own to undo or redo. Loading a resource asks the same chain for every action the
// resource names, so that a name no responder answers stops the load instead of doing nothing when the
// user clicks.
//
// Validation: before a menu shows, and before a command's key takes effect, the platform asks the
// first responder of the chain that knows the command's action whether it can act now
// (validateUserInterfaceItem); a command that no responder knows is disabled.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "platform/foundation/text.h"

namespace trellwick {

class Control;

// A menu command being validated or performed: the action it sends, the title it shows, which the
// responder may change ("Undo Delete"), and its check mark, which the responder sets. The title starts
// as the resource gives it each time, '&' marking the letter of its mnemonic, and the mark off. Items
// of one action that stand for different things (the sets of a list of encodings) tell them apart by
// their represented object, the resource's `representedObject` property ("GBK").
class UserInterfaceItem {
 public:
  UserInterfaceItem(std::string action, Text title, std::string representedObject = {})
      : action_(std::move(action)),
        title_(std::move(title)),
        representedObject_(std::move(representedObject)) {}
  const std::string& action() const { return action_; }
  const Text& title() const { return title_; }
  void setTitle(TextView title) { title_ = Text(title); }
  const std::string& representedObject() const { return representedObject_; }
  bool state() const { return state_; }
  void setState(bool on) { state_ = on; }

 private:
  std::string action_;
  Text title_;
  std::string representedObject_;
  bool state_ = false;
};

class Responder {
 public:
  virtual ~Responder() = default;

  // True when this responder runs the action `name`: its table has the name.
  bool respondsToAction(const std::string& name) const { return actions_.contains(name); }

  // Runs the action `name` when this responder knows it and answers true; false otherwise.
  // `sender` is the control that sent it, or null (a menu command, or code calling it directly);
  // `item` the menu command that sent it, for an action that takes one (null: an item of the action
  // alone, with no represented object).
  bool performAction(const std::string& name, Control* sender, const UserInterfaceItem* item = nullptr);

  // Whether the command `item`, whose action this responder knows, can act now; it may retitle the
  // item. The base answers true.
  virtual bool validateUserInterfaceItem(UserInterfaceItem& item);

  // What the action `name` does, as a verb phrase that a file's name completes ("save", "undo the
  // change in"), for the alert that tells the user it ran out of memory: the phrase it was registered
  // with, else a phrase that fits every command.
  Text operationOfAction(const std::string& name) const;

  // About how many bytes of memory the action `name` will take beyond what its document holds now, if
  // it runs now: the action is not run, and the not-enough-memory alert says so, when that does not
  // fit in what the limits on the process leave (Document::hasMemoryFor). The base answers 0, no check;
  // a responder answers for its actions that can need much (a paste of a large text, an undo of a large
  // step), since the kernel ends a process that passes its control group's limit rather than failing
  // the allocation.
  virtual std::uint64_t memoryNeedOfAction(const std::string& name) const;

 protected:
  // Fills the table from action name to member function. T is the class that declares `method`;
  // `operation` is what operationOfAction gives for it.
  template <class T>
  void registerAction(const std::string& name, void (T::*method)(Control*), TextView operation = {}) {
    T* self = static_cast<T*>(this);
    actions_[name] = {[self, method](Control* sender, const UserInterfaceItem&) { (self->*method)(sender); },
                      Text(operation)};
  }
  // The same for an action of menu commands that tells its items apart (their represented objects).
  template <class T>
  void registerAction(const std::string& name, void (T::*method)(const UserInterfaceItem&),
                      TextView operation = {}) {
    T* self = static_cast<T*>(this);
    actions_[name] = {[self, method](Control*, const UserInterfaceItem& item) { (self->*method)(item); },
                      Text(operation)};
  }

 private:
  struct Action {
    std::function<void(Control*, const UserInterfaceItem&)> run;
    Text operation;
  };
  std::map<std::string, Action> actions_;
};

// Runs the action `name` on `target`, the responder that a chain found for it, with `sender`, and
// answers true. An action that runs out of memory (std::bad_alloc) has left what it acts on as it was;
// the user is told so by the not-enough-memory alert about the document of `target` or `sender`, and
// the event loop goes on. With no target the action reaches no one: a programming error, since loading a
// resource checks each action it names, so it is logged as a warning in the category
// "trellwick.actions" (the GUI tests fail on it) and answers false.
bool sendActionToTarget(Responder* target, const std::string& name, Control* sender,
                        const UserInterfaceItem* item = nullptr);

}  // namespace trellwick
