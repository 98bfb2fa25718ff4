#include "platform/appkit/application.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QImageReader>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>
#include <new>
#include <utility>

#include "platform/appkit/alert.h"
#include "platform/appkit/document.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/nib_loading.h"
#include "platform/appkit/resource_classes.h"
#include "platform/appkit/session_hand_over.h"
#include "platform/appkit/startup_output_guard.h"
#include "platform/appkit/text_conversion.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"

namespace trellwick {
namespace {

// Set by the constructor and cleared by the destructor, so it is null before an Application exists
// and after it is gone.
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
    {"performFindPanelAction:", "Ctrl+F", QKeySequence::Find},
};

// The table's keys come first, then the desktop's bindings, then shortcuts the action already had,
// each added once. For "redo:" the list starts as Ctrl+Shift+Z, Ctrl+Y; a desktop binding of
// Ctrl+Y is skipped, a different one is appended. An action whose name is not in the table keeps
// its shortcuts untouched.
void setCommandKeys(QAction* action, const QString& name) {
  for (const CommandKeys& command : kCommandKeys) {
    if (name != QLatin1String(command.action)) continue;
    QList<QKeySequence> keys = QKeySequence::listFromString(QString::fromLatin1(command.keys));
    for (const QKeySequence& key : QKeySequence::keyBindings(command.standard) + action->shortcuts())
      if (!key.isEmpty() && !keys.contains(key)) keys << key;
    action->setShortcuts(keys);
  }
}

QIcon applicationIcon(const ApplicationDescription& description) {
  QIcon icon;
  for (const std::string& image : description.icons) {
    // Given its size, which its header tells, an image is decoded only once a pixmap of it is asked
    // for; without one, the icon decodes every image as it is added.
    const QString file = QString::fromStdString(image);
    icon.addFile(file, QImageReader(file).size());
  }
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

void Application::giveWindowsTheIcon() {
  Application* application = sharedApplication_;
  if (!application || application->iconGiven_) return;
  application->iconGiven_ = true;
  if (application->description_.icons.empty()) return;
  if (!application->iconImages_.valid()) {
    QApplication::setWindowIcon(applicationIcon(application->description_));
    return;
  }
  QIcon icon;
  for (const QImage& image : application->iconImages_.get()) icon.addPixmap(QPixmap::fromImage(image));
  QApplication::setWindowIcon(icon);
}

void Application::giveWindowsTheIconOnceShown() {
  if (!sharedApplication_ || sharedApplication_->iconGiven_) return;
  QTimer::singleShot(0, QCoreApplication::instance(), [] { giveWindowsTheIcon(); });
}

bool Application::loadDescription(const std::string& path, Error* error,
                                  const std::function<void(const ApplicationDescription&)>& whenRead) {
  ApplicationDescription description;
  if (!readApplicationDescription(path, description, error)) return false;
  // Decoding the icon's images (and loading Qt's image format plugins, which the first image read
  // does) takes longer than the menu bar: it runs aside while the menu and the first window are made.
  iconImages_ = std::async(std::launch::async, [files = description.icons] {
    std::vector<QImage> images;
    for (const std::string& file : files)
      if (QImage image = QImageReader(QString::fromStdString(file)).read(); !image.isNull())
        images.push_back(std::move(image));
    return images;
  });
  const ResourceClasses& classes = resourceClasses();
  for (const DocumentType& type : description.documentTypes) {
    if (!classes.documents.contains(type.className)) {
      if (error)
        *error = Error::withDescription("The application description " + path + " names the document class " +
                                        type.className + ", which the application does not have.");
      return false;
    }
  }
  if (whenRead) whenRead(description);
  // Read once: each window's menu bar is made of these bytes.
  Nib mainMenu;
  if (!readNib(description.mainMenu, &mainMenu, error)) return false;
  std::string delegateClass;
  std::unique_ptr<QMenuBar> bar(loadMenuBar(mainMenu, &delegateClass, error));
  if (!bar) return false;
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
  spareMenuBar_ = std::move(bar);
  return true;
}

void Application::beginHandOver(const std::vector<std::string>& files, const std::string& desktopEntry) {
  if (handOver_ || desktopEntry.empty()) return;
  handOver_ = std::make_unique<SessionHandOver>(
      desktopEntry, [this](const std::vector<std::string>& handed) { return takeHandedOverFiles(handed); },
      [this] {
        if (terminated_) return false;
        QTimer::singleShot(0, &handedOver_, [this] { terminate(); });
        return true;
      });
  handOver_->beginClaim(files);
}

bool Application::handOverToRunningProcess(const std::vector<std::string>& files) {
  beginHandOver(files, description_.desktopEntry);
  if (!handOver_) return false;
  switch (handOver_->outcome()) {
    case SessionHandOver::Outcome::kHandedOver:
      handOver_.reset();
      return true;
    case SessionHandOver::Outcome::kFirst:
      return false;
    case SessionHandOver::Outcome::kAlone:
      handOver_.reset();
      return false;
  }
  return false;
}

bool Application::takeHandedOverFiles(const std::vector<std::string>& files) {
  if (terminated_) return false;
  // Opening may ask questions of its own (a missing file): the call is answered first.
  QTimer::singleShot(0, &handedOver_, [this, files] { openHandedOverFiles(files); });
  return true;
}

void Application::openHandedOverFiles(const std::vector<std::string>& files) {
  DocumentController& controller = DocumentController::sharedDocumentController();
  for (const std::string& file : files) controller.openDocumentWithContentsOfFile(file);
  if (files.empty()) {
    // A start without files, as at launch; while a panel or question waits, it is that which shows.
    if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->raise();
      modal->activateWindow();
    } else if (!(delegate_ && delegate_->applicationShouldOpenUntitledFile(*this))) {
      controller.openDocument();
    }
  }
}

// The delegate is told first, and the document types are set before any file is opened. With no
// files, the open command runs unless the delegate answers true.
void Application::finishLaunching(const std::vector<std::string>& files) {
  if (delegate_) delegate_->applicationWillFinishLaunching();
  DocumentController& controller = DocumentController::sharedDocumentController();
  if (!description_.documentTypes.empty()) controller.setDocumentTypes(description_.documentTypes);
  for (const std::string& file : files) controller.openDocumentWithContentsOfFile(file);
  // The platform makes no untitled document: a delegate that asks for one gets no window.
  if (files.empty() && !(delegate_ && delegate_->applicationShouldOpenUntitledFile(*this)))
    controller.openDocument();
  // Set only after the opening above, so that documentWindowsDidClose during launch does not end
  // the application while further files are still to be opened.
  launched_ = true;
  if (controller.documents().empty()) {
    // Files were asked for and none opened: the process reports failure. Giving up the open
    // command with no files leaves the status alone.
    if (!files.empty()) exitStatus_ = 1;
    stop();
  }
}

int Application::run() {
  // A stop during launch came before there was a loop to exit, and Qt forgets an exit asked for
  // before exec; entering the loop now would wait with no document open.
  if (terminated_) return exitStatus_;
  running_ = true;
  int status = QApplication::exec();
  running_ = false;
  return status;
}

void Application::stop() {
  terminated_ = true;
  // A start from now on opens its own windows rather than hand them to a process that is ending.
  if (handOver_) handOver_->release();
  if (running_) QCoreApplication::exit(0);
}

// A false answer from closeAllDocuments abandons the quit, and the application runs on.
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
  // The description's texts are shown as they are, without being read as markup.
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
  // The first window takes the menu bar made as the description loaded: a window's start makes one
  // menu bar, not two.
  QMenuBar* bar = spareMenuBar_ ? spareMenuBar_.release() : loadMenuBar(mainMenu_, nullptr, error);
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
      windowController.performCommand(UserInterfaceItem(
          command, toText(action->text()), action->property("representedObject").toString().toStdString()));
    });
  }
  return bar;
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    // What the handler built on its way has been freed again while the exception left it.
    Document* document = nullptr;
    if (auto* widget = qobject_cast<QWidget*>(receiver))
      if (auto* window = dynamic_cast<Window*>(widget->window()); window && window->windowController())
        document = &window->windowController()->document();
    if (document) {
      runNotEnoughMemoryAlert(document, document->fileName(), u"finish the command in",
                              kFreeMemoryChangesKept);
    } else {
      Alert alert;
      alert.setMessageText(u"There is not enough memory to finish the command.");
      alert.setInformativeText(kFreeMemoryAndRetry);
      alert.runModal();
    }
    return true;
  }
}

int ApplicationMain(const char* programPath, const std::vector<std::string>& files,
                    const std::string& descriptionPath, const DisplayFailure& displayFailure,
                    const std::vector<std::string>& qtArguments, const std::function<void()>& qtStarted) {
  // Qt keeps the arguments it is given for as long as the application lives, and takes out of them
  // the options it reads.
  static std::vector<std::string> qtWords;
  static std::vector<char*> qtArgv;
  static int qtArgc = 0;
  std::unique_ptr<QApplication> qtApplication;
  if (!QApplication::instance()) {
    qtWords.assign({programPath});
    qtWords.insert(qtWords.end(), qtArguments.begin(), qtArguments.end());
    qtArgv.clear();
    for (std::string& word : qtWords) qtArgv.push_back(word.data());
    qtArgv.push_back(nullptr);
    qtArgc = static_cast<int>(qtWords.size());
    StartupOutputGuard guard(displayFailure);
    qtApplication = std::make_unique<GuardedApplication>(qtArgc, qtArgv.data());
  }
  if (qtStarted) qtStarted();
  // The application ends when its last document window closes, which it tells itself.
  QApplication::setQuitOnLastWindowClosed(false);

  int status = 1;
  {
    Application application;
    Error error;
    const auto described = [&](const ApplicationDescription& description) {
      application.beginHandOver(files, description.desktopEntry);
      // The window's text needs the fonts, whose first use reads the system's font configuration:
      // read now, while the bus answers, the menu bar's own question to the bus (about a global menu
      // bar) finds the connection made.
      QFontMetrics(QApplication::font()).height();
    };
    if (!application.loadDescription(descriptionPath, &error, described)) {
      std::fprintf(stderr, "%s\n", error.description.c_str());
    } else {
      const ApplicationDescription& description = application.description();
      if (!description.name.empty())
        QApplication::setApplicationDisplayName(QString::fromStdString(description.name));
      if (!description.desktopEntry.empty())
        QGuiApplication::setDesktopFileName(QString::fromStdString(description.desktopEntry));
      if (application.handOverToRunningProcess(files)) {
        status = 0;
      } else {
        application.finishLaunching(files);
        Application::giveWindowsTheIconOnceShown();  // also when launching showed no window
        status = application.run();
      }
    }
    DocumentController::releaseSharedDocumentController();
  }
  return status;
}

}  // namespace trellwick
