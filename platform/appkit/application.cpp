#include "platform/appkit/application.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>

#include "platform/appkit/document_controller.h"
#include "platform/appkit/nib_loading.h"
#include "platform/appkit/resource_classes.h"
#include "platform/appkit/text_conversion.h"
#include "platform/appkit/window_controller.h"

// The sanitizers' runtime, where the program is built with one: called before a report ends the
// process. Null without one.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace trellwick {
namespace {

Application* sharedApplication_ = nullptr;

struct CommandKeys {
  const char* action;
  const char* keys;  // separated by "; "
  QKeySequence::StandardKey standard;
};

// Qt's standard keys for some of these are empty on some desktops and on the offscreen platform, so
// the usual keys are set as well.
constexpr CommandKeys kCommandKeys[] = {
    {"openDocument:", "Ctrl+O", QKeySequence::Open},
    {"saveDocument:", "Ctrl+S", QKeySequence::Save},
    {"saveDocumentAs:", "Ctrl+Shift+S", QKeySequence::SaveAs},
    {"performClose:", "Ctrl+W", QKeySequence::Close},
    {"terminate:", "Ctrl+Q", QKeySequence::Quit},
    {"undo:", "Ctrl+Z", QKeySequence::Undo},
    {"redo:", "Ctrl+Shift+Z; Ctrl+Y", QKeySequence::Redo},
    {"cut:", "Ctrl+X", QKeySequence::Cut},
    {"copy:", "Ctrl+C", QKeySequence::Copy},
    {"paste:", "Ctrl+V", QKeySequence::Paste},
    {"delete:", "Del", QKeySequence::Delete},
    {"selectAll:", "Ctrl+A", QKeySequence::SelectAll},
};

void setCommandKeys(QAction* action, const QString& name) {
  for (const CommandKeys& command : kCommandKeys) {
    if (name != QLatin1String(command.action)) continue;
    QList<QKeySequence> keys = QKeySequence::listFromString(QString::fromLatin1(command.keys));
    for (const QKeySequence& key : QKeySequence::keyBindings(command.standard) + action->shortcuts())
      if (!key.isEmpty() && !keys.contains(key)) keys << key;
    action->setShortcuts(keys);
  }
}

// Standard error while the QApplication is made. Qt's platform plugin ends the process with a fatal
// message when it finds no display, and before that it and the libraries it loads write their reasons
// (libwayland to the descriptor itself, not through Qt): so the descriptor goes to a file in memory
// meanwhile, and a fatal message, which is how Qt gives up on starting, ends the process with the
// caller's own words instead. Once the QApplication is made, what was written goes on to standard
// error, as it does before Qt's own fatal message when the caller has no words. Where no file can be
// made, standard error is left as it is and only the fatal message is replaced. A sanitizer's report,
// which ends the process too, is let through with what came before it.
class StartingOutput {
 public:
  explicit StartingOutput(const DisplayFailure& failure) : failure_(failure) {
    active_ = this;
    previousHandler_ = qInstallMessageHandler(&StartingOutput::handleMessage);
    std::fflush(stderr);
    savedError_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (savedError_ < 0) return;
    captured_ = ::memfd_create("trellwick-starting-output", MFD_CLOEXEC);
    if (captured_ >= 0 && ::dup2(captured_, STDERR_FILENO) < 0) {
      ::close(captured_);
      captured_ = -1;
    }
    if (captured_ >= 0 && __sanitizer_set_death_callback) __sanitizer_set_death_callback(&replayBeforeDeath);
  }

  ~StartingOutput() {
    qInstallMessageHandler(previousHandler_);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    active_ = nullptr;
    restoreStandardError(true);
    if (savedError_ >= 0) ::close(savedError_);
  }

  StartingOutput(const StartingOutput&) = delete;
  StartingOutput& operator=(const StartingOutput&) = delete;

 private:
  // Runs on whichever thread gives the message.
  static void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    StartingOutput* output = active_;
    if (type != QtFatalMsg || !output) {
      previousHandler_(type, context, message);
      return;
    }
    const std::string& words = output->failure_.message;
    output->restoreStandardError(words.empty());
    if (words.empty()) {
      previousHandler_(type, context, message);  // Qt aborts once it returns
      return;
    }
    writeAll(STDERR_FILENO, words.data(), words.size());
    std::_Exit(output->failure_.status);
  }

  static void replayBeforeDeath() {
    if (StartingOutput* output = active_) output->restoreStandardError(true);
  }

  // Gives the process its standard error back, with what was written meanwhile when `replay`.
  void restoreStandardError(bool replay) {
    if (captured_ < 0) return;
    std::fflush(stderr);
    ::dup2(savedError_, STDERR_FILENO);
    char buffer[4096];
    ssize_t got;
    for (off_t at = 0; replay && (got = ::pread(captured_, buffer, sizeof buffer, at)) > 0; at += got)
      writeAll(STDERR_FILENO, buffer, static_cast<std::size_t>(got));
    ::close(captured_);
    captured_ = -1;
  }

  static void writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
      const ssize_t wrote = ::write(fd, bytes, size);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return;
      bytes += wrote;
      size -= static_cast<std::size_t>(wrote);
    }
  }

  static inline std::atomic<StartingOutput*> active_ = nullptr;
  // The handler before this one (Qt's own by default); kept for a message given while this one is
  // being taken out.
  static inline QtMessageHandler previousHandler_ = nullptr;
  const DisplayFailure& failure_;
  int savedError_ = -1;  // the process's standard error
  int captured_ = -1;    // the file in memory in its place, while the QApplication is made
};

QIcon applicationIcon(const ApplicationDescription& description) {
  QIcon icon;
  for (const std::string& image : description.icons) icon.addFile(QString::fromStdString(image));
  return icon;
}

}  // namespace

Application::Application() {
  sharedApplication_ = this;
  registerAction("terminate:", &Application::terminateAction);
  registerAction("orderFrontAboutQtPanel:", &Application::aboutQtAction);
}

Application::~Application() {
  if (sharedApplication_ == this) sharedApplication_ = nullptr;
}

Application* Application::sharedApplication() { return sharedApplication_; }

bool Application::loadDescription(const std::string& path, Error* error) {
  ApplicationDescription description;
  if (!readApplicationDescription(path, description, error)) return false;
  // Read once: each window's menu bar is made of these bytes.
  Nib mainMenu;
  if (!readNib(description.mainMenu, &mainMenu, error)) return false;
  std::string delegateClass;
  QMenuBar* bar = loadMenuBar(mainMenu, &delegateClass, error);
  if (!bar) return false;
  delete bar;
  const ResourceClasses& classes = resourceClasses();
  for (const DocumentType& type : description.documentTypes) {
    if (!classes.documents.contains(type.className)) {
      if (error)
        *error = Error::withDescription("The application description " + path + " names the document class " +
                                        type.className + ", which the application does not have.");
      return false;
    }
  }
  if (!delegateClass.empty()) {
    const auto make = classes.delegates.find(delegateClass);
    if (make == classes.delegates.end()) {
      if (error)
        *error =
            Error::withDescription("The main menu " + description.mainMenu + " names the delegate class " +
                                   delegateClass + ", which the application does not have.");
      return false;
    }
    ownedDelegate_ = make->second();
    delegate_ = ownedDelegate_.get();
  }
  description_ = std::move(description);
  mainMenu_ = std::move(mainMenu);
  return true;
}

void Application::finishLaunching(const std::vector<std::string>& files) {
  if (delegate_) delegate_->applicationWillFinishLaunching();
  DocumentController& controller = DocumentController::sharedDocumentController();
  if (!description_.documentTypes.empty()) controller.setDocumentTypes(description_.documentTypes);
  for (const std::string& file : files) controller.openDocumentWithContentsOfFile(file);
  // The platform makes no untitled document: a delegate that asks for one gets no window.
  if (files.empty() && !(delegate_ && delegate_->applicationShouldOpenUntitledFile(*this)))
    controller.openDocument();
  launched_ = true;
  if (controller.documents().empty()) {
    if (!files.empty()) exitStatus_ = 1;
    stop();
  }
}

int Application::run() {
  if (terminated_) return exitStatus_;
  running_ = true;
  int status = QApplication::exec();
  running_ = false;
  return status;
}

void Application::stop() {
  terminated_ = true;
  if (running_) QCoreApplication::exit(0);
}

void Application::terminate() {
  if (!DocumentController::sharedDocumentController().closeAllDocuments()) return;
  stop();
}

void Application::orderFrontStandardAboutPanel(const AboutPanelOptions& options) {
  const QString name = QString::fromStdString(options.name);
  QMessageBox box(QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowTitle(QStringLiteral("About %1").arg(name));
  box.setIconPixmap(applicationIcon(description_).pixmap(64, 64));
  box.setTextFormat(Qt::PlainText);
  box.setText(QStringLiteral("%1 %2").arg(name, QString::fromStdString(options.version)));
  box.setInformativeText(QStringLiteral("%1\n\n%2\nReleased under the %3.")
                             .arg(QString::fromStdString(options.summary),
                                  QString::fromStdString(options.copyright),
                                  QString::fromStdString(options.license)));
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
}

void Application::orderFrontAboutQtPanel() { QApplication::aboutQt(); }

void Application::documentWindowsDidClose() {
  if (launched_) stop();
}

Responder* Application::targetForAction(const std::string& action) {
  if (delegate_ && delegate_->respondsToAction(action)) return delegate_;
  DocumentController& controller = DocumentController::sharedDocumentController();
  if (controller.respondsToAction(action)) return &controller;
  if (respondsToAction(action)) return this;
  return nullptr;
}

bool Application::sendAction(const std::string& action, Control* sender) {
  return sendActionToTarget(targetForAction(action), action, sender);
}

QMenuBar* Application::makeMainMenu(WindowController& windowController, Error* error) {
  if (description_.mainMenu.empty()) {
    if (error) *error = Error::withDescription("The application has no main menu.");
    return nullptr;
  }
  QMenuBar* bar = loadMenuBar(mainMenu_, nullptr, error);
  if (!bar) return nullptr;
  for (QAction* action : bar->findChildren<QAction*>()) {
    const std::string command = action->property("action").toString().toStdString();
    if (command.empty()) continue;
    if (!windowController.answersAction(command)) {
      delete bar;
      if (error)
        *error = Error::withDescription("The main menu " + description_.mainMenu + " names the action " +
                                        command + ", which no responder answers.");
      return nullptr;
    }
    setCommandKeys(action, QString::fromStdString(command));
    QObject::connect(action, &QAction::triggered, action, [&windowController, action, command] {
      // Asked again: what the command acts on may have changed since its menu
      // showed or its key was pressed.
      UserInterfaceItem item(command, toText(action->text()));
      if (windowController.validateCommand(item)) windowController.sendAction(command, nullptr);
    });
  }
  return bar;
}

int ApplicationMain(const char* programPath, const std::vector<std::string>& files,
                    const std::string& descriptionPath, const DisplayFailure& displayFailure) {
  static int qtArgc = 1;
  static char* qtArgv[] = {const_cast<char*>(programPath), nullptr};
  std::unique_ptr<QApplication> qtApplication;
  if (!QApplication::instance()) {
    qtArgv[0] = const_cast<char*>(programPath);
    StartingOutput output(displayFailure);
    qtApplication = std::make_unique<QApplication>(qtArgc, qtArgv);
  }
  // The application ends when its last document window closes, which it tells itself.
  QApplication::setQuitOnLastWindowClosed(false);

  int status = 1;
  {
    Application application;
    Error error;
    if (!application.loadDescription(descriptionPath, &error)) {
      std::fprintf(stderr, "%s\n", error.description.c_str());
    } else {
      const ApplicationDescription& description = application.description();
      if (!description.name.empty())
        QApplication::setApplicationDisplayName(QString::fromStdString(description.name));
      if (!description.desktopEntry.empty())
        QGuiApplication::setDesktopFileName(QString::fromStdString(description.desktopEntry));
      if (!description.icons.empty()) QApplication::setWindowIcon(applicationIcon(description));
      application.finishLaunching(files);
      status = application.run();
    }
    DocumentController::releaseSharedDocumentController();
  }
  return status;
}

}  // namespace trellwick
