#include "platform/appkit/text_field.h"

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
}

QLineEdit* TextField::lineEdit() const { return static_cast<QLineEdit*>(widget()); }

Text TextField::stringValue() const { return lineEdit() ? toText(lineEdit()->text()) : Text(); }

void TextField::setStringValue(TextView text) {
  if (lineEdit()) lineEdit()->setText(toQString(text));
}

}  // namespace trellwick
