#pragma once

// The window controller of one document: loads the document's window resource into a Window, owns
// the controls made for its widgets and gives the window the main menu. After the text field that has
// the keyboard focus, it is the first responder of the window's actions: "performClose:" closes the
// window through the document's close question; "performFindPanelAction:" (Find) puts the cursor in
// the window's search field, and is disabled in a window without one. F10 opens the first menu of the
// menu bar, as on the desktops whose applications have their menus in the window.

#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/error.h"
#include "platform/appkit/responder.h"
#include "platform/foundation/text.h"

class QLabel;
class QMenu;
class QMenuBar;
class QObject;

namespace trellwick {

class Control;
class Document;
class SearchField;
class TextField;
class Window;

class WindowController : public Responder {
 public:
  explicit WindowController(Document& document);
  ~WindowController() override;

  Document& document() const { return document_; }
  Window* window() const { return window_; }

  // Loads the window resource at `path` (see nibPath): wraps every named table view, tab widget,
  // line edit (a search field when its `searchField` property is true), combo box and button in its
  // control, each label that the document has an outlet for, and each widget whose
  // `messageBarStack` property is true in a MessageBarStack; sets each control's action from its
  // `action` property, fills the document's outlets and gives the window the main menu. Fails with
  // *error naming the resource and the name when the resource names a class Qt has not, when an
  // outlet finds no control of its kind, or when the resource or the main menu names an action that
  // no responder along this window's chain (targetForAction) answers.
  // Sizes in the resource may follow the font, each a size of floating-point numbers whose width
  // counts average characters of the widget's font and whose height counts its lines: a widget's
  // `minimumSizeInCharacters` is its minimum size (at most nine tenths of the screen's room for
  // windows, and never less than its content needs), and the top widget's `sizeInCharacters` the
  // window's first size (at most nine tenths of that room, never less than the window's minimum).
  bool loadWindow(const std::string& path, Error* error);

  // The control made for the widget with that objectName, or null.
  Control* controlNamed(const std::string& objectName) const;

  // Shows the window and brings it to the front.
  void showWindow();
  // Closes the window without asking.
  void closeWindow();

  // The first responder along the chain that answers `action`: the text field that has the window's
  // keyboard focus (for Undo and Redo only while it has an edit of its own to undo or redo, see
  // TextField::takesAction), this controller, the document, the application's delegate, the shared
  // document controller, the application. Null when none does.
  Responder* targetForAction(const std::string& action);
  // Whether some responder of the window answers `action`, or would with the keyboard in one of its
  // text fields: what a resource's names are checked against when it loads.
  bool answersAction(const std::string& action);
  // Sends `action` to its target (see sendActionToTarget): false, with a warning, when there is none.
  bool sendAction(const std::string& action, Control* sender);

  // The text field that has the window's keyboard focus, or null when the focus is elsewhere.
  TextField* focusedTextField() const;

  // Whether the command `item` can act now, as the target of its action answers
  // (validateUserInterfaceItem, which may retitle it); false when no responder knows the action.
  bool validateCommand(UserInterfaceItem& item);

  // Sends the action of `item` to its target, looked up once, with the item, when the target says the
  // command can act now (validateUserInterfaceItem); false when it cannot. A menu item chosen and a
  // command's key pressed both come here.
  bool performCommand(UserInterfaceItem item);

  // Enables each command of the window's menu bar that can act now and gives it its title, as
  // validateCommand answers. Runs before a menu of the window shows. Once the menu has gone its
  // commands are enabled again: a command's key is then always taken, and performCommand asks its
  // target at that moment, so that no key press needs the commands validated beforehand.
  void validateMenuItems();
  // Fills a menu of the recently used files (a menu of the main menu resource with the property
  // "recentDocuments") before it shows: an item for each file the document controller lists
  // (recentDocumentPaths), which opens it, above the menu's own items (Clear Menu); a disabled
  // "No Recent Documents" where it lists none.
  void fillRecentDocumentsMenu(QMenu* menu);

  bool validateUserInterfaceItem(UserInterfaceItem& item) override;

  // Shows `text` along the bottom of the window, until it is set again: a line for each of its lines.
  void setStatusText(TextView text);

  // Sets the title (the document's display name) and the edited marker from the change count, and
  // after them " — read-only" for a file the user may not write (Document::fileWriteRefusal).
  void synchronizeWindowTitleWithDocumentName();

  // The resource path for a window nib name: a bare name N is ":/resources/N.ui".
  static std::string nibPath(const std::string& nibName);

 private:
  friend class Window;
  void performClose(Control*);
  void performFindPanelAction(Control*);
  // The window's first search field, or null.
  SearchField* searchField() const;
  // F10 opens the first menu of `bar`.
  void openFirstMenuWithF10(QMenuBar* bar);
  // The window asks before it closes; true when it may.
  bool windowShouldClose();

  Document& document_;
  Window* window_ = nullptr;  // owned; deleted later when closed from its own close event
  std::vector<std::unique_ptr<Control>> controls_;
  bool closing_ = false;

  QLabel* statusText_ = nullptr;  // made at the first setStatusText; the window owns it
  QMenuBar* menuBar_ = nullptr;   // the window's, from the main menu; the window owns it
};

}  // namespace trellwick
