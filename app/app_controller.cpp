#include "app/app_controller.h"

#include <string>

#include "app/doc_controller.h"
#include "app/product.h"
#include "platform/appkit/document_controller.h"
#include "trellwick/version.h"

namespace trellwick {

AppController::AppController() {
  registerAction("orderFrontStandardAboutPanel:", &AppController::orderFrontStandardAboutPanel);
}

bool AppController::applicationShouldOpenUntitledFile(Application&) { return false; }

void AppController::applicationWillFinishLaunching() {
  // The answer is not needed: making the controller is the point of the request.
  DocumentController::sharedDocumentController<DocController>();
}

AboutPanelOptions AppController::aboutPanelOptions() {
  return {.name = kProductName,
          .version = kTrellwickVersion,
          .summary = kProductSummary,
          .copyright = kProductCopyright,
          .license = kProductLicense};
}

void AppController::orderFrontStandardAboutPanel(Control*) {
  if (Application* application = Application::sharedApplication())
    application->orderFrontStandardAboutPanel(aboutPanelOptions());
}

}  // namespace trellwick
