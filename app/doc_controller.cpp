#include "app/doc_controller.h"

#include "platform/appkit/open_panel.h"

namespace trellwick {

int DocController::runModalOpenPanel(OpenPanel& openPanel, const std::vector<std::string>& types) {
  openPanel.setTreatsFilePackagesAsDirectories(true);
  return openPanel.runModalForTypes(types);
}

}  // namespace trellwick
