/*
 * Turns a Qt button's clicks into Control::sendAction; the connection hangs on context(), so it
 * ends with the control.
 */
#include "platform/appkit/button.h"

#include <QAbstractButton>

namespace trellwick {

Button::Button(QAbstractButton* button, WindowController* windowController)
    : Control(button, windowController) {
  QObject::connect(button, &QAbstractButton::clicked, context(), [this] { sendAction(); });
}

}  // namespace trellwick
