#pragma once

#include <QApplication>
#include <QImage>
#include <functional>
#include <future>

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
#include "platform/appkit/error.h"
#include "platform/appkit/nib_loading.h"
#include "platform/appkit/responder.h"

class QMenuBar;

namespace trellwick {

class Application;
class SessionHandOver;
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
  // when a class they name is not in resourceClasses(). The menu's commands name actions of the
  // documents' windows too, so they are checked when a window takes the menu (makeMainMenu). The menu
  // resource is read here only: each window's menu bar is made of what was read.
  // `whenRead` is told the description as soon as it is read and checked, before the menu is made.
  bool loadDescription(const std::string& path, Error* error,
                       const std::function<void(const ApplicationDescription&)>& whenRead = {});
  const ApplicationDescription& description() const { return description_; }

  // Gives the process's windows the icon of the shared application's description, the first time it
  // is called: as the first window shows, or as an alert or panel is about to show, whichever comes
  // first. Its images have been decoded aside meanwhile (from loadDescription on), so that only their
  // conversion for the window system is left to keep the first window from showing. Does nothing
  // without a shared application.
  static void giveWindowsTheIcon();
  // The same on the next turn of the event loop, for a window just shown: its map request goes to the
  // window system first, and the icon follows at once, before the window's content is drawn (which
  // waits for the window system to expose it); converting the icon's images no longer delays the map.
  static void giveWindowsTheIconOnceShown();

  ApplicationDelegate* delegate() const { return delegate_; }

  // One process per session (session_hand_over.h): takes the description's desktop entry name, the
  // application id, on the session bus, or hands `files` to the process that holds it. True when they
  // were handed over: this process then has nothing to launch. False, to launch, when this process is
  // the first, when there is no session bus or no answer, and when the description names no entry.
  bool handOverToRunningProcess(const std::vector<std::string>& files);
  // Begins that on a thread of its own, for the application id `desktopEntry` (none: nothing to do),
  // so that its round trips to the bus overlap the making of the menu; handOverToRunningProcess then
  // waits for its answer. Before it, nothing of `files` is opened or shown.
  void beginHandOver(const std::vector<std::string>& files, const std::string& desktopEntry);

  // Launches as described above, opening `files` (paths as given on the command line).
  void finishLaunching(const std::vector<std::string>& files);

  // Runs the event loop until the application ends; its exit status. Once it has ended (launching
  // opened no window, its last window closed, or Quit was agreed), returns at once.
  int run();

  // Quit ("terminate:"): closes every document, asking about each edited one; Cancel stops it.
  void terminate();

  // The About panel of the application: its icon, name and version, what it is, its copyright and
  // license, and OK; modal, titled "About <name>". The delegate calls it for its About command.
  void orderFrontStandardAboutPanel(const AboutPanelOptions& options);
  // About Qt ("orderFrontAboutQtPanel:"): Qt's own panel of its version and license.
  void orderFrontAboutQtPanel();

  // A new menu bar from the main menu resource, as loadDescription read it, for the window of
  // `windowController`, its commands sending their actions along that window's chain, each after the
  // chain has said it can act (WindowController::validateCommand). Null with *error set when there is
  // no main menu, when it does not load, or when it names an action that no responder of the window
  // answers. Open, Save, Save As, Close and Quit get Ctrl+O, Ctrl+S, Ctrl+Shift+S, Ctrl+W and Ctrl+Q
  // besides the desktop's standard keys; Undo Ctrl+Z, Redo Ctrl+Shift+Z and Ctrl+Y, Cut Ctrl+X, Copy
  // Ctrl+C, Paste Ctrl+V, Delete the Delete key and Select All Ctrl+A.
  QMenuBar* makeMainMenu(WindowController& windowController, Error* error);

  // The application's part of the responder chain: the first of the delegate, the shared document
  // controller and the application itself (Quit and About Qt) that answers `action`; null for none.
  Responder* targetForAction(const std::string& action);
  // Sends `action` to its target (see sendActionToTarget): false, with a warning, when there is none.
  bool sendAction(const std::string& action, Control* sender);

  // The documents' windows tell the application when the last one closed.
  void documentWindowsDidClose();

 private:
  void terminateAction(Control*) { terminate(); }
  void aboutQtAction(Control*) { orderFrontAboutQtPanel(); }
  void stop();
  // The files of a later start, taken while its call is answered and opened once it has been.
  bool takeHandedOverFiles(const std::vector<std::string>& files);
  void openHandedOverFiles(const std::vector<std::string>& files);

  ApplicationDescription description_;
  Nib mainMenu_;  // the main menu resource, as read at loadDescription
  // The menu bar that loadDescription made of it to check it, kept for the first window's makeMainMenu.
  std::unique_ptr<QMenuBar> spareMenuBar_;
  bool iconGiven_ = false;  // giveWindowsTheIcon has run
  // The icon's images, decoded on a thread of their own while the menu and the first window are made.
  std::future<std::vector<QImage>> iconImages_;
  std::unique_ptr<ApplicationDelegate> ownedDelegate_;
  ApplicationDelegate* delegate_ = nullptr;
  std::unique_ptr<SessionHandOver> handOver_;  // while this process holds the application id's name
  // The context of what a later start asked for, done once its call is answered: it goes with the
  // application, so that nothing is left queued for an application that no longer is.
  QObject handedOver_;
  bool launched_ = false;
  bool running_ = false;
  bool terminated_ = false;
  int exitStatus_ = 0;
};

// The QApplication of a program of this platform. Memory that runs out (std::bad_alloc) while an event
// is handled outside any command, which catches its own (a paint, a timer, a key the toolkit handles),
// would leave the event loop and end the process with every unsaved edit: the event is dropped
// instead, and the not-enough-memory alert tells the user, naming the document whose window it was.
class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

// What the program says, and the status it ends with, when Qt can reach no display: a DISPLAY or
// WAYLAND_DISPLAY with no server behind it, a QT_QPA_PLATFORM that cannot start.
struct DisplayFailure {
  std::string message;  // written to standard error as it is
  int status = 1;
};

// Makes the QApplication (when none exists yet) for the program at `programPath` (argv[0]), reads
// the application description at `descriptionPath`, gives the application the description's icon and
// desktop entry, hands `files` to the session's running process or else launches with them and runs
// the event loop. Its result is the exit status: 0 when the files were handed over. Qt is handed
// `programPath` and `qtArguments`, its own options with their values, and nothing else: the files are
// taken as they are, and none is taken for one of Qt's options.
//
// Where Qt finds no display to connect to it aborts, after it and the libraries it loads have written
// their reasons on standard error. Given a message in `displayFailure`, what was written while the
// QApplication was made is dropped instead, the message is said and the process ends with its status.
// When a display is found, what was written then shows as it would have.
//
// `qtStarted` is called as soon as the QApplication is made: work that the program does aside on a
// thread of its own starts then, once Qt's start (which such work would slow) is over.
int ApplicationMain(const char* programPath, const std::vector<std::string>& files,
                    const std::string& descriptionPath = kDefaultApplicationDescription,
                    const DisplayFailure& displayFailure = {},
                    const std::vector<std::string>& qtArguments = {},
                    const std::function<void()>& qtStarted = {});

}  // namespace trellwick
