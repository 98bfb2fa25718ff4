#include "app/app_controller.h"

#include "app/doc_controller.h"
#include "platform/appkit/document_controller.h"

namespace trellwick {

bool AppController::applicationShouldOpenUntitledFile(Application&) { return false; }

void AppController::applicationWillFinishLaunching() {
  // The answer is not needed: making the controller is the point of the request.
  DocumentController::sharedDocumentController<DocController>();
}

}  // namespace trellwick
