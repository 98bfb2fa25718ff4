#pragma once

// Actions: a control (or a menu command) sends an action, a name such as "editAddNewLine:", along a
// chain of responders: the text field that has the keyboard focus, the window controller, its
// document, the application's delegate, the shared document controller, the application. The first
// responder that knows the name runs it.
//
// Validation: before a menu shows, and before a command's key takes effect, the platform asks the
// first responder of the chain that knows the command's action whether it can act now
// (validateUserInterfaceItem); a command that no responder knows is disabled.

#include <functional>
#include <map>
#include <string>

#include "platform/foundation/text.h"

namespace trellwick {

class Control;

// A menu command being validated: the action it sends, and the title it shows, which the responder
// may change ("Undo Delete"). The title starts as the resource gives it each time, '&' marking the
// letter of its mnemonic.
class UserInterfaceItem {
 public:
  UserInterfaceItem(std::string action, Text title) : action_(std::move(action)), title_(std::move(title)) {}
  const std::string& action() const { return action_; }
  const Text& title() const { return title_; }
  void setTitle(TextView title) { title_ = Text(title); }

 private:
  std::string action_;
  Text title_;
};

class Responder {
 public:
  virtual ~Responder() = default;

  // Runs the action `name` when this responder knows it and answers true; false otherwise.
  // `sender` is the control that sent it, or null (a menu command, or code calling it directly).
  virtual bool performAction(const std::string& name, Control* sender);

  // True when this responder knows the action `name`.
  bool respondsToAction(const std::string& name) const;

  // Whether the command `item`, whose action this responder knows, can act now; it may retitle the
  // item. The base answers true.
  virtual bool validateUserInterfaceItem(UserInterfaceItem& item);

 protected:
  // Fills the table from action name to member function. T is the class that declares `method`.
  template <class T>
  void registerAction(const std::string& name, void (T::*method)(Control*)) {
    T* self = static_cast<T*>(this);
    actions_[name] = [self, method](Control* sender) { (self->*method)(sender); };
  }

 private:
  std::map<std::string, std::function<void(Control*)>> actions_;
};

}  // namespace trellwick
