#pragma once

#include "platform/appkit/control.h"
#include "platform/foundation/text.h"

class QLineEdit;

namespace trellwick {

// A one-line text field over QLineEdit. It holds texts of any length (QLineEdit cuts at 32,767
// characters by default) and sends its action, when it has one, on Return.
class TextField : public Control {
 public:
  TextField(QLineEdit* lineEdit, WindowController* windowController);

  // The field's text; an empty field gives the empty string.
  Text stringValue() const;
  void setStringValue(TextView text);

  QLineEdit* lineEdit() const;

 protected:
  enum class SendsAction { onReturn, onEveryEdit };
  TextField(QLineEdit* lineEdit, WindowController* windowController, SendsAction sends);
};

}  // namespace trellwick
