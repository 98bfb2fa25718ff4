#pragma once

#include "platform/appkit/resource_classes.h"

namespace trellwick {

// The classes that Trellwick's resources name: the main menu's delegate, AppController, and the
// document class of the application description, VMXEditor.
ResourceClasses applicationClasses();

}  // namespace trellwick
