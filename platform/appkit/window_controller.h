#pragma once

// The window controller of one document: loads the document's window resource into a Window, owns
// the controls made for its widgets and gives the window the main menu. It is the first responder of
// the window's actions: "performClose:" closes the window through the document's close question.

#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/error.h"
#include "platform/appkit/responder.h"
#include "platform/foundation/text.h"

class QLabel;

namespace trellwick {

class Control;
class Document;
class Window;

class WindowController : public Responder {
 public:
  explicit WindowController(Document& document);
  ~WindowController() override;

  Document& document() const { return document_; }
  Window* window() const { return window_; }

  // Loads the window resource at `path` (see nibPath): wraps every named table view, tab widget,
  // line edit (a search field when its `searchField` property is true), combo box and button in its
  // control, and each label that the document has an outlet for; sets each control's action from its
  // `action` property, fills the document's outlets and gives the window the main menu. Fails with
  // *error naming the resource and the name when the resource names a class Qt has not, when an
  // outlet finds no control of its kind, or when the resource or the main menu names an action that
  // no responder along this window's chain (targetForAction) answers.
  bool loadWindow(const std::string& path, Error* error);

  // The control made for the widget with that objectName, or null.
  Control* controlNamed(const std::string& objectName) const;

  // Shows the window and brings it to the front.
  void showWindow();
  // Closes the window without asking.
  void closeWindow();

  // The first responder along the chain that answers `action`: this controller, the document, the
  // application's delegate, the shared document controller, the application. Null when none does.
  Responder* targetForAction(const std::string& action);
  // Sends `action` to its target (see sendActionToTarget): false, with a warning, when there is none.
  bool sendAction(const std::string& action, Control* sender);

  // Shows `text` in one line along the bottom of the window, until it is set again.
  void setStatusText(TextView text);

  // Sets the title (the document's display name) and the edited marker from the change count.
  void synchronizeWindowTitleWithDocumentName();

  // The resource path for a window nib name: a bare name N is ":/resources/N.ui".
  static std::string nibPath(const std::string& nibName);

 private:
  friend class Window;
  void performClose(Control*);
  // The window asks before it closes; true when it may.
  bool windowShouldClose();

  Document& document_;
  Window* window_ = nullptr;  // owned; deleted later when closed from its own close event
  std::vector<std::unique_ptr<Control>> controls_;
  bool closing_ = false;
  QLabel* statusText_ = nullptr;  // made at the first setStatusText; the window owns it
};

}  // namespace trellwick
