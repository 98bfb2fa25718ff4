#pragma once

#include "platform/appkit/save_panel.h"

namespace trellwick {

// The open panel: chooses existing files, one or several.
class OpenPanel : public SavePanel {
 public:
  int runModalForTypes(const std::vector<std::string>& types) override;
};

}  // namespace trellwick
