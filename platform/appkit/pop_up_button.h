#pragma once

#include <memory>

#include "platform/appkit/control.h"

class QComboBox;

namespace trellwick {

// A pop-up menu over QComboBox. It sends its action whenever the user picks an item, also the item
// already selected, and never when code selects an item.
class PopUpButton : public Control {
 public:
  PopUpButton(QComboBox* comboBox, WindowController* windowController);
  ~PopUpButton() override;

  // Selects the item at `index`, counting from 0; -1 (or any index out of range) clears the selection.
  void selectItemAtIndex(int index);
  // The index of the selected item, -1 for none.
  int indexOfSelectedItem() const;

  QComboBox* comboBox() const;

 private:
  std::unique_ptr<QObject> wheelFilter_;
};

}  // namespace trellwick
