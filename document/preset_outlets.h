#pragma once

// The window's pop-up buttons as the preset code sees them. The platform's PopUpButton offers the two
// operations of PopUp but cannot derive from it (the platform knows nothing of the presets), so each
// read or apply wraps the nine outlets for its own duration. A null outlet stays null: the preset
// code skips it.

#include <array>

#include "platform/appkit/pop_up_button.h"
#include "presets/pop_up.h"
#include "presets/preset_settings.h"

namespace trellwick {

class PopUpButtonAsPopUp final : public PopUp {
 public:
  PopUpButtonAsPopUp() = default;
  explicit PopUpButtonAsPopUp(PopUpButton* button) : button_(button) {}
  void selectItemAtIndex(int index) override { button_->selectItemAtIndex(index); }
  int indexOfSelectedItem() const override { return button_->indexOfSelectedItem(); }

 private:
  PopUpButton* button_ = nullptr;
};

// The nine outlets, named as in PresetPopUps. Not copyable: popUps() points into it.
class PresetOutlets {
 public:
  struct Buttons {
    PopUpButton* preconfigBIOSDelay;
    PopUpButton* preconfigVNCServer;
    PopUpButton* preconfigAutoAnswer;
    PopUpButton* preconfigParavirt;
    PopUpButton* preconfigAbsMouse;
    PopUpButton* preconfigCLIHLT;
    PopUpButton* preconfigBufferedIO;
    PopUpButton* preconfigUSBDebug;
    PopUpButton* preconfigUSBHID;
  };

  explicit PresetOutlets(const Buttons& buttons) {
    popUps_.preconfigBIOSDelay = wrap(0, buttons.preconfigBIOSDelay);
    popUps_.preconfigVNCServer = wrap(1, buttons.preconfigVNCServer);
    popUps_.preconfigAutoAnswer = wrap(2, buttons.preconfigAutoAnswer);
    popUps_.preconfigParavirt = wrap(3, buttons.preconfigParavirt);
    popUps_.preconfigAbsMouse = wrap(4, buttons.preconfigAbsMouse);
    popUps_.preconfigCLIHLT = wrap(5, buttons.preconfigCLIHLT);
    popUps_.preconfigBufferedIO = wrap(6, buttons.preconfigBufferedIO);
    popUps_.preconfigUSBDebug = wrap(7, buttons.preconfigUSBDebug);
    popUps_.preconfigUSBHID = wrap(8, buttons.preconfigUSBHID);
  }
  PresetOutlets(const PresetOutlets&) = delete;
  PresetOutlets& operator=(const PresetOutlets&) = delete;

  const PresetPopUps& popUps() const { return popUps_; }

 private:
  PopUp* wrap(std::size_t slot, PopUpButton* button) {
    if (!button) return nullptr;
    adapters_[slot] = PopUpButtonAsPopUp(button);
    return &adapters_[slot];
  }

  std::array<PopUpButtonAsPopUp, 9> adapters_;
  PresetPopUps popUps_;
};

}  // namespace trellwick
