#pragma once

// The shared document controller of the application, installed by AppController before launching
// finishes. It differs from the platform's only in its open panel.

#include <string>
#include <vector>

#include "platform/appkit/document_controller.h"

namespace trellwick {

class DocController : public DocumentController {
 public:
  // Lets the panel browse into file packages as folders, then runs it for `types` and answers what the
  // panel answered. The base class's version is not called.
  int runModalOpenPanel(OpenPanel& openPanel, const std::vector<std::string>& types) override;
};

}  // namespace trellwick
