#include "platform/appkit/pop_up_button.h"

#include <QComboBox>
#include <QEvent>

#include "platform/appkit/event_filter.h"

namespace trellwick {

PopUpButton::PopUpButton(QComboBox* comboBox, WindowController* windowController)
    : Control(comboBox, windowController) {
  // activated follows the user's pick, also of the current item; currentIndexChanged would also
  // follow code and miss a repeated pick.
  QObject::connect(comboBox, &QComboBox::activated, context(), [this] { sendAction(); });
  // A turn of the mouse wheel over a closed pop-up would step its item and send the action: scrolling
  // past a menu is no pick, so the wheel is kept from it.
  wheelFilter_ =
      std::make_unique<EventFilter>([](QObject*, QEvent* event) { return event->type() == QEvent::Wheel; });
  comboBox->installEventFilter(wheelFilter_.get());
}

PopUpButton::~PopUpButton() {
  if (QComboBox* box = comboBox()) box->removeEventFilter(wheelFilter_.get());
}

QComboBox* PopUpButton::comboBox() const { return static_cast<QComboBox*>(widget()); }

void PopUpButton::selectItemAtIndex(int index) {
  if (!comboBox()) return;
  comboBox()->setCurrentIndex(index >= 0 && index < comboBox()->count() ? index : -1);
}

int PopUpButton::indexOfSelectedItem() const { return comboBox() ? comboBox()->currentIndex() : -1; }

}  // namespace trellwick
