#pragma once

// The application: its delegate, launching, the event loop and Quit.
//
// Launching: the delegate (made from the main menu resource's `delegateClass`) gets
// applicationWillFinishLaunching first; then every file named on the command line opens, each in its
// own window. With none, the delegate is asked applicationShouldOpenUntitledFile, and when it declines
// the Open command runs. The application ends when no document window is open after launching, when
// its last window closes, or on Quit ("terminate:"), which asks about each edited document.

#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/application_description.h"
#include "platform/appkit/responder.h"

class QMenuBar;

namespace trellwick {

class Application;
class WindowController;

class ApplicationDelegate : public Responder {
 public:
  // Before any file opens or any panel shows.
  virtual void applicationWillFinishLaunching() {}
  // Asked when the application starts with no file to open. There are no untitled documents: true
  // leaves the application without a window, so it ends.
  virtual bool applicationShouldOpenUntitledFile(Application& application) = 0;
};

inline constexpr const char* kDefaultApplicationDescription = ":/resources/Application.json";

class Application : public Responder {
 public:
  Application();
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The one application object, or null.
  static Application* sharedApplication();

  // Reads the description and the main menu resource, and makes the delegate the menu names. Fails
  // when a class they name is not in resourceClasses().
  bool loadDescription(const std::string& path, Error* error);
  const ApplicationDescription& description() const { return description_; }

  ApplicationDelegate* delegate() const { return delegate_; }

  // Launches as described above, opening `files` (paths as given on the command line).
  void finishLaunching(const std::vector<std::string>& files);

  // Runs the event loop until the application ends; its exit status.
  int run();
  // True once the application has been asked to end and agreed.
  bool hasTerminated() const { return terminated_; }

  // Quit ("terminate:"): closes every document, asking about each edited one; Cancel stops it.
  void terminate();

  // A new menu bar from the main menu resource, its commands sending their actions along the chain of
  // `windowController` (the application's part alone when null). Null when there is no main menu.
  // Open, Save, Save As, Close and Quit get Ctrl+O, Ctrl+S, Ctrl+Shift+S, Ctrl+W and Ctrl+Q besides
  // the desktop's standard keys.
  QMenuBar* makeMainMenu(WindowController* windowController) const;

  // The application's part of the responder chain: the delegate, the shared document controller,
  // the application itself.
  bool sendAction(const std::string& action, Control* sender);

  // The documents' windows tell the application when the last one closed.
  void documentWindowsDidClose();

 private:
  void terminateAction(Control*) { terminate(); }
  void stop();

  ApplicationDescription description_;
  std::unique_ptr<ApplicationDelegate> ownedDelegate_;
  ApplicationDelegate* delegate_ = nullptr;
  bool launched_ = false;
  bool running_ = false;
  bool terminated_ = false;
};

// Makes the QApplication (when none exists yet), reads the application description at
// `descriptionPath`, launches with the command-line arguments as the files to open, and runs the
// event loop. Its result is the exit status.
int ApplicationMain(int argc, char** argv,
                    const std::string& descriptionPath = kDefaultApplicationDescription);

}  // namespace trellwick
