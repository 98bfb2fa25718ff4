#include "platform/appkit/text_field.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <limits>

#include "platform/appkit/text_conversion.h"

namespace trellwick {

TextField::TextField(QLineEdit* lineEdit, WindowController* windowController)
    : TextField(lineEdit, windowController, SendsAction::onReturn) {}

TextField::TextField(QLineEdit* lineEdit, WindowController* windowController, SendsAction sends)
    : Control(lineEdit, windowController) {
  // QLineEdit cuts longer texts at 32,767 characters by default, silently.
  lineEdit->setMaxLength(std::numeric_limits<int>::max());
  // textEdited follows the user's changes alone, the clear button's included; never setText.
  if (sends == SendsAction::onEveryEdit)
    QObject::connect(lineEdit, &QLineEdit::textEdited, context(), [this] { sendAction(); });
  else
    QObject::connect(lineEdit, &QLineEdit::returnPressed, context(), [this] { sendAction(); });
  registerAction("undo:", &TextField::undo);
  registerAction("redo:", &TextField::redo);
  registerAction("cut:", &TextField::cut);
  registerAction("copy:", &TextField::copy);
  registerAction("paste:", &TextField::paste);
  registerAction("delete:", &TextField::deleteSelection);
  registerAction("selectAll:", &TextField::selectAll);
}

QLineEdit* TextField::lineEdit() const { return static_cast<QLineEdit*>(widget()); }

Text TextField::stringValue() const { return lineEdit() ? toText(lineEdit()->text()) : Text(); }

void TextField::setStringValue(TextView text) {
  if (lineEdit()) lineEdit()->setText(toQString(text));
}

bool TextField::validateUserInterfaceItem(UserInterfaceItem& item) {
  const QLineEdit* field = lineEdit();
  if (!field) return false;
  const std::string& action = item.action();
  // A password field gives its text to no clipboard.
  const bool shown = field->echoMode() == QLineEdit::Normal;
  if (action == "undo:") return !field->isReadOnly() && field->isUndoAvailable();
  if (action == "redo:") return !field->isReadOnly() && field->isRedoAvailable();
  if (action == "cut:") return !field->isReadOnly() && shown && field->hasSelectedText();
  if (action == "copy:") return shown && field->hasSelectedText();
  if (action == "paste:") return !field->isReadOnly() && !QApplication::clipboard()->text().isEmpty();
  if (action == "delete:") return !field->isReadOnly() && field->hasSelectedText();
  if (action == "selectAll:") return !field->text().isEmpty();
  return true;
}

// QLineEdit's undo, redo and paste are edits by the user: they send the action of a field that sends
// one at every edit.
void TextField::undo(Control*) {
  if (lineEdit()) lineEdit()->undo();
}
void TextField::redo(Control*) {
  if (lineEdit()) lineEdit()->redo();
}
void TextField::cut(Control*) {
  if (lineEdit()) lineEdit()->cut();
}
void TextField::copy(Control*) {
  if (lineEdit()) lineEdit()->copy();
}
void TextField::paste(Control*) {
  if (lineEdit()) lineEdit()->paste();
}
void TextField::deleteSelection(Control*) {
  if (lineEdit()) lineEdit()->del();
}
void TextField::selectAll(Control*) {
  if (lineEdit()) lineEdit()->selectAll();
}

}  // namespace trellwick
