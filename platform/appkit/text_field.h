#pragma once

#include "platform/appkit/control.h"
#include "platform/appkit/responder.h"
#include "platform/foundation/text.h"

class QLineEdit;

namespace trellwick {

// A one-line text field over QLineEdit. It holds texts of any length (QLineEdit cuts at 32,767
// characters by default) and sends its action, when it has one, on Return.
//
// While it has the keyboard focus it is the first responder of its window, and the editing commands
// act on its text as in any text editor: "undo:" and "redo:" its own typing, "cut:", "copy:",
// "paste:", "delete:" (the selected text) and "selectAll:". Each is enabled when it can act.
class TextField : public Control, public Responder {
 public:
  TextField(QLineEdit* lineEdit, WindowController* windowController);

  // The field's text; an empty field gives the empty string.
  Text stringValue() const;
  // Replaces the text; the field's own undo starts afresh.
  void setStringValue(TextView text);

  bool validateUserInterfaceItem(UserInterfaceItem& item) override;

  QLineEdit* lineEdit() const;

 protected:
  enum class SendsAction { onReturn, onEveryEdit };
  TextField(QLineEdit* lineEdit, WindowController* windowController, SendsAction sends);

 private:
  void undo(Control*);
  void redo(Control*);
  void cut(Control*);
  void copy(Control*);
  void paste(Control*);
  void deleteSelection(Control*);
  void selectAll(Control*);
};

}  // namespace trellwick
