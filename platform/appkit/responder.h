#pragma once

// Actions: a control (or a menu command) sends an action, a name such as "editAddNewLine:", along a
// chain of responders: the window controller, its document, the application's delegate, the shared
// document controller, the application. The first responder that knows the name runs it.

#include <functional>
#include <map>
#include <string>

namespace trellwick {

class Control;

class Responder {
 public:
  virtual ~Responder() = default;

  // Runs the action `name` when this responder knows it and answers true; false otherwise.
  // `sender` is the control that sent it, or null (a menu command, or code calling it directly).
  virtual bool performAction(const std::string& name, Control* sender);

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
