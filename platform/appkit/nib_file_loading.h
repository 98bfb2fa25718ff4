#pragma once

// Forms read from their .ui files with Qt's form loader, for the nibs that no compiled form stands
// for: the tests' changed copies of the forms and forms of their own. The program builds only its
// compiled forms and links none of this.

namespace trellwick {

// Makes the form loader the loader of nib files from now on (setNibFileLoader).
void useNibFiles();

}  // namespace trellwick
