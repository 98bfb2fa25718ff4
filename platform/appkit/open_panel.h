#pragma once

#include "platform/appkit/save_panel.h"

namespace trellwick {

// The open panel: chooses existing files, one or several.
class OpenPanel : public SavePanel {
 public:
  void setAllowsMultipleSelection(bool flag) { allowsMultipleSelection_ = flag; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }

  int runModalForTypes(const std::vector<std::string>& types) override;

 private:
  bool allowsMultipleSelection_ = true;
};

}  // namespace trellwick
