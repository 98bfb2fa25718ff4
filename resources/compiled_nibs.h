#pragma once

// The window and menu resources, compiled into the program by Qt's uic from the .ui files that the
// resource system holds as well. The program hands them to the platform (setCompiledNibs) before it
// starts, so that its windows are made without reading and parsing the .ui files.

#include <vector>

#include "platform/appkit/nib_loading.h"

namespace trellwick {

// VMXEditor.ui and MainMenu.ui, each under its resource path (":/resources/VMXEditor.ui").
std::vector<CompiledNib> compiledNibs();

}  // namespace trellwick
