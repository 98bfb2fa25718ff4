#pragma once

namespace trellwick {

// The two operations of a pop-up menu that the preset settings use. The window's pop-up button
// implements it; tests use a plain position holder.
class PopUp {
 public:
  virtual ~PopUp() = default;

  // Selects the item at `index`. The preset code passes only positions of the pop-up's enumeration.
  virtual void selectItemAtIndex(int index) = 0;

  // The index of the selected item, -1 when nothing is selected.
  virtual int indexOfSelectedItem() const = 0;
};

}  // namespace trellwick
