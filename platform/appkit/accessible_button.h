#pragma once

// What accessibility tools learn of the application's push buttons. Qt's own description reports a
// button's mnemonic twice: as the key of its Press action, and again, through the bridge to the
// desktop's accessibility bus, for its Set Focus action, which has no key of its own and so falls back
// to the button's accelerator text (the same mnemonic); a screen reader then lists "Alt+A, Alt+A".
// This description gives the mnemonic (and Return for a default button) to Press alone.

namespace trellwick {

// From now on every QPushButton without a menu that Qt has not yet described is described so: Qt
// makes a widget's description once, as soon as a property that accessibility tools are told of is
// set, so this comes before the buttons are made. Calling it again changes nothing.
void useAccessibleButtons();

}  // namespace trellwick
