#pragma once

// The application's delegate. The main menu resource names it as its delegate class, so the platform
// makes the one instance at start-up and keeps it for the run.

#include "platform/appkit/application.h"

namespace trellwick {

class Control;

class AppController : public ApplicationDelegate {
 public:
  AppController();

  // Always false: the application never opens an untitled document, so started with no file to open
  // it shows the open panel and no document window.
  bool applicationShouldOpenUntitledFile(Application& application) override;

  // Asks DocController for the shared document controller. This is the first request of the run, so
  // the shared controller is made as a DocController before any file opens or any open panel shows.
  void applicationWillFinishLaunching() override;

  // What About Trellwick shows (app/product.h).
  static AboutPanelOptions aboutPanelOptions();

 private:
  // About Trellwick ("orderFrontStandardAboutPanel:").
  void orderFrontStandardAboutPanel(Control*);
};

}  // namespace trellwick
