#pragma once

// The application: its delegate, launching, the event loop and Quit.
//
// Launching: the delegate (made from the main menu resource's `delegateClass`) gets
// applicationWillFinishLaunching first; then every file named on the command line opens, each in its
// own window. With none, the delegate is asked applicationShouldOpenUntitledFile, and when it declines
// the Open command runs. The application ends when no document window is open after launching, when
// its last window closes, or on Quit ("terminate:"), which asks about each edited document. Its exit
// status is 0, or 1 when files were named and none of them opened.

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

// What the About panel shows of the application, each a line of plain text.
struct AboutPanelOptions {
  std::string name;
  std::string version;
  std::string summary;    // what the application is
  std::string copyright;  // "Copyright © ..."
  std::string license;    // the license's name
};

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

  // The About panel of the application: its icon, name and version, what it is, its copyright and
  // license, and OK; modal, titled "About <name>". The delegate calls it for its About command.
  void orderFrontStandardAboutPanel(const AboutPanelOptions& options);
  // About Qt ("orderFrontAboutQtPanel:"): Qt's own panel of its version and license.
  void orderFrontAboutQtPanel();

  // A new menu bar from the main menu resource, its commands sending their actions along the chain of
  // `windowController` (the application's part alone when null), each after the chain has said it
  // can act (WindowController::validateCommand). Null when there is no main menu. Open,
  // Save, Save As, Close and Quit get Ctrl+O, Ctrl+S, Ctrl+Shift+S, Ctrl+W and Ctrl+Q besides the
  // desktop's standard keys; Undo Ctrl+Z, Redo Ctrl+Shift+Z and Ctrl+Y, Cut Ctrl+X, Copy Ctrl+C, Paste
  // Ctrl+V, Delete the Delete key and Select All Ctrl+A.
  QMenuBar* makeMainMenu(WindowController* windowController) const;

  // The application's part of the responder chain: the delegate, the shared document controller,
  // the application itself (Quit and About Qt).
  bool sendAction(const std::string& action, Control* sender);
  // The first of them that knows `action`, or null.
  Responder* targetForAction(const std::string& action);

  // The documents' windows tell the application when the last one closed.
  void documentWindowsDidClose();

 private:
  void terminateAction(Control*) { terminate(); }
  void aboutQtAction(Control*) { orderFrontAboutQtPanel(); }
  void stop();

  ApplicationDescription description_;
  std::unique_ptr<ApplicationDelegate> ownedDelegate_;
  ApplicationDelegate* delegate_ = nullptr;
  bool launched_ = false;
  bool running_ = false;
  bool terminated_ = false;
  int exitStatus_ = 0;
};

// Makes the QApplication (when none exists yet) for the program at `programPath` (argv[0]), reads
// the application description at `descriptionPath`, gives the application the description's icon and
// desktop entry, launches with `files` to open, and runs the event loop. Its result is the exit
// status. Qt is handed no argument but `programPath`: the files are taken as they are, and none is
// taken for one of Qt's options.
int ApplicationMain(const char* programPath, const std::vector<std::string>& files,
                    const std::string& descriptionPath = kDefaultApplicationDescription);

}  // namespace trellwick
