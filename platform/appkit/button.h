#pragma once

#include "platform/appkit/control.h"

class QAbstractButton;

namespace trellwick {

// A push button (any QAbstractButton): sends its action when clicked.
class Button : public Control {
 public:
  Button(QAbstractButton* button, WindowController* windowController);
};

}  // namespace trellwick
