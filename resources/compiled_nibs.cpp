/*
 * Pairs the resource paths of two .ui files with buildCompiledNib instantiated on the classes uic
 * generated from them.
 */
#include "resources/compiled_nibs.h"

#include "platform/appkit/compiled_nib.h"
#include "ui_MainMenu.h"
#include "ui_VMXEditor.h"

namespace trellwick {

std::vector<CompiledNib> compiledNibs() {
  return {{":/resources/VMXEditor.ui", &buildCompiledNib<Ui::VMXEditor>},
          {":/resources/MainMenu.ui", &buildCompiledNib<Ui::MainMenu>}};
}

}  // namespace trellwick
