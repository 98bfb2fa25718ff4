#include "platform/appkit/window_controller.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <utility>

#include "platform/appkit/accessible_button.h"
#include "platform/appkit/application.h"
#include "platform/appkit/application_description.h"
#include "platform/appkit/button.h"
#include "platform/appkit/control.h"
#include "platform/appkit/document.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/file_name_conversion.h"
#include "platform/appkit/label.h"
#include "platform/appkit/message_bar_stack.h"
#include "platform/appkit/nib_loading.h"
#include "platform/appkit/pop_up_button.h"
#include "platform/appkit/search_field.h"
#include "platform/appkit/tab_view.h"
#include "platform/appkit/table_view.h"
#include "platform/appkit/text_conversion.h"
#include "platform/appkit/text_field.h"
#include "platform/appkit/window.h"
#include "platform/foundation/file_path.h"

namespace trellwick {
namespace {

// The property of a menu command that keeps the title its resource gave it, which validation starts
// from each time.
constexpr const char* kResourceTitle = "resourceTitle";

// `characters` (a width in average characters of `widget`'s font, a height in its lines) in pixels, but
// no more than `share` of the screen's room for windows, so that a large font on a small screen
// still leaves a window that fits; never less than `least`.
QSize sizeForFont(const QWidget* widget, QSizeF characters, double share, QSize least) {
  const QFontMetrics metrics = widget->fontMetrics();
  QSize size(qRound(characters.width() * metrics.averageCharWidth()),
             qRound(characters.height() * metrics.lineSpacing()));
  if (const QScreen* screen = widget->screen()) size = size.boundedTo(screen->availableSize() * share);
  return size.expandedTo(least);
}

// The control for a named widget of a window resource, or null for widgets that are no control
// (layouts' containers, labels that no outlet names, and the inner widgets Qt names "qt_...").
std::unique_ptr<Control> makeControl(QWidget* widget, bool outlet, WindowController* owner) {
  QString name = widget->objectName();
  if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) return nullptr;
  if (widget->property("messageBarStack").toBool()) return std::make_unique<MessageBarStack>(widget, owner);
  if (auto* table = qobject_cast<QTableView*>(widget)) return std::make_unique<TableView>(table, owner);
  if (auto* tabs = qobject_cast<QTabWidget*>(widget)) return std::make_unique<TabView>(tabs, owner);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return std::make_unique<PopUpButton>(combo, owner);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    QWidget* parent = edit->parentWidget();
    if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent)) return nullptr;
    if (edit->property("searchField").toBool()) return std::make_unique<SearchField>(edit, owner);
    return std::make_unique<TextField>(edit, owner);
  }
  if (auto* label = qobject_cast<QLabel*>(widget))
    return outlet ? std::make_unique<Label>(label, owner) : nullptr;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return std::make_unique<Button>(button, owner);
  return nullptr;
}

}  // namespace

WindowController::WindowController(Document& document) : document_(document) {
  registerAction("performClose:", &WindowController::performClose);
  registerAction("performFindPanelAction:", &WindowController::performFindPanelAction);
}

WindowController::~WindowController() {
  // Controls first, while their widgets exist; then the window with its widgets.
  controls_.clear();
  if (window_) {
    window_->detachFromController();
    delete window_;
  }
}

// A name with a slash is taken as a path and kept; a bare "Main" becomes ":/resources/Main.ui", a
// path in Qt's resource system.
std::string WindowController::nibPath(const std::string& nibName) {
  if (nibName.find('/') != std::string::npos) return nibName;
  return ":/resources/" + nibName + ".ui";
}

bool WindowController::loadWindow(const std::string& path, Error* error) {
  // Before the widgets are made: Qt makes and keeps a widget's description as soon as a property that
  // accessibility tools are told of is set.
  useAccessibleButtons();
  QWidget* top = loadNib(
      path, [this] { return new Window(this); }, error);
  if (!top) return false;
  auto* window = dynamic_cast<Window*>(top);
  if (!window) {
    // A plain widget form becomes the window's central widget; the window's minimum size is what its
    // layout needs for the form, the menu bar and the status line.
    window = new Window(this);
    window->setCentralWidget(top);
    window->resize(top->size());
  }
  window_ = window;
  // Sizes the resource gives in characters follow the font; the content's own needs come first.
  for (QWidget* widget : window_->findChildren<QWidget*>()) {
    const QSizeF characters = widget->property("minimumSizeInCharacters").toSizeF();
    if (!characters.isEmpty())
      widget->setMinimumSize(sizeForFont(widget, characters, 0.9, widget->minimumSizeHint()));
  }

  for (QWidget* widget : window_->findChildren<QWidget*>()) {
    const bool outlet = document_.outlets_.count(widget->objectName().toStdString()) > 0;
    if (std::unique_ptr<Control> control = makeControl(widget, outlet, this))
      controls_.push_back(std::move(control));
  }
  for (auto& [name, bind] : document_.outlets_) {
    Control* control = controlNamed(name);
    if (!control || !bind(control))
      return failWith(error, "The window resource " + path + " has no control named " + name +
                                 (control ? " of the kind" : ", which") + " the document has an outlet for.");
  }
  // A field's clear button (the resource's "clearButton") comes once the window has been painted: Qt
  // looks for its icon through the desktop's icon themes, which takes longer than the rest of the
  // field, and the button shows only once the field holds text.
  for (QLineEdit* edit : window_->findChildren<QLineEdit*>())
    if (edit->property("clearButton").toBool())
      window_->afterFirstPaint([edit = QPointer<QLineEdit>(edit)] {
        if (!edit) return;
        edit->setClearButtonEnabled(true);
        // Qt's clear button has no name of its own for accessibility tools: the resource's
        // `clearButtonName`, else a plain one.
        const QString name = edit->property("clearButtonName").toString();
        for (QToolButton* button : edit->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
          button->setAccessibleName(name.isEmpty() ? QStringLiteral("Clear") : name);
      });
  // Every action the resource names, also on a widget that is no control, must reach a responder.
  for (QWidget* widget : window_->findChildren<QWidget*>()) {
    const std::string action = widget->property("action").toString().toStdString();
    if (!action.empty() && !answersAction(action))
      return failWith(error, "The window resource " + path + " names the action " + action +
                                 ", which no responder answers.");
  }
  Application* application = Application::sharedApplication();
  if (application && !application->description().mainMenu.empty()) {
    QMenuBar* bar = application->makeMainMenu(*this, error);
    if (!bar) return false;
    window_->setMenuBar(bar);
    menuBar_ = bar;
    openFirstMenuWithF10(bar);
    for (QAction* action : bar->findChildren<QAction*>()) action->setProperty(kResourceTitle, action->text());
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
      if (menu->property("recentDocuments").toBool()) {
        menu->setToolTipsVisible(true);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { fillRecentDocumentsMenu(menu); });
      }
      QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { validateMenuItems(); });
      QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        for (QAction* action : menu->actions())
          if (!action->property("action").toString().isEmpty()) action->setEnabled(true);
      });
    }
  }
  if (const QSizeF characters = top->property("sizeInCharacters").toSizeF(); !characters.isEmpty())
    window_->resize(sizeForFont(window_, characters, 0.9, window_->minimumSizeHint()));
  synchronizeWindowTitleWithDocumentName();
  document_.windowControllerDidLoadNib(*this);
  return true;
}

// The pointer stays the controller's own and is good until the controls are cleared in the
// destructor. With two controls of one name, the first found wins.
Control* WindowController::controlNamed(const std::string& objectName) const {
  for (const auto& control : controls_)
    if (control->identifier() == objectName) return control.get();
  return nullptr;
}

void WindowController::showWindow() {
  if (!window_) return;
  window_->show();
  Application::giveWindowsTheIconOnceShown();
  window_->raise();
  window_->activateWindow();
}

void WindowController::closeWindow() {
  // Set before close(), which comes back through Window::closeEvent() to windowShouldClose(); the
  // flag makes that answer yes without asking the document.
  closing_ = true;
  if (window_) window_->close();
}

Responder* WindowController::targetForAction(const std::string& action) {
  if (TextField* field = focusedTextField(); field && field->takesAction(action)) return field;
  if (respondsToAction(action)) return this;
  if (document_.respondsToAction(action)) return &document_;
  if (Application* application = Application::sharedApplication())
    return application->targetForAction(action);
  return nullptr;
}

// While the window loads, no particular field need have the focus, so an action such as "paste:"
// counts as answered if any text field could take it.
bool WindowController::answersAction(const std::string& action) {
  for (const auto& control : controls_) {
    if (auto* field = dynamic_cast<TextField*>(control.get()); field && field->respondsToAction(action))
      return true;
  }
  return targetForAction(action) != nullptr;
}

bool WindowController::sendAction(const std::string& action, Control* sender) {
  return sendActionToTarget(targetForAction(action), action, sender);
}

TextField* WindowController::focusedTextField() const {
  // The window remembers its focus widget even while it is not the active window, so a field
  // remains the target then.
  QWidget* focus = window_ ? window_->focusWidget() : nullptr;
  if (!focus) return nullptr;
  for (const auto& control : controls_)
    if (control->widget() == focus) return dynamic_cast<TextField*>(control.get());
  return nullptr;
}

// A command that no responder answers is disabled. The target may also change the item's title,
// which validateMenuItems() then puts in the menu.
bool WindowController::validateCommand(UserInterfaceItem& item) {
  Responder* target = targetForAction(item.action());
  return target && target->validateUserInterfaceItem(item);
}

bool WindowController::performCommand(UserInterfaceItem item) {
  Responder* target = targetForAction(item.action());
  if (!target || !target->validateUserInterfaceItem(item)) return false;
  return sendActionToTarget(target, item.action(), nullptr, &item);
}

void WindowController::validateMenuItems() {
  if (!menuBar_) return;
  for (QAction* action : menuBar_->findChildren<QAction*>()) {
    const QString name = action->property("action").toString();
    if (name.isEmpty()) continue;
    UserInterfaceItem item(name.toStdString(), toText(action->property(kResourceTitle).toString()),
                           action->property("representedObject").toString().toStdString());
    action->setEnabled(validateCommand(item));
    action->setText(toQString(item.title()));
    // The items of a list (those with a represented object) show whether each is the one in use; an
    // item of its own shows a mark only while a responder sets one.
    if (!item.representedObject().empty() || item.state() || action->isChecked()) {
      action->setCheckable(true);
      action->setChecked(item.state());
    }
  }
}

void WindowController::fillRecentDocumentsMenu(QMenu* menu) {
  constexpr const char* kRecentItem = "recentDocumentItem";
  for (QAction* action : menu->actions())
    if (action->property(kRecentItem).toBool()) {
      menu->removeAction(action);
      action->deleteLater();
    }
  QAction* first = menu->actions().value(0);
  const std::vector<std::string> paths = DocumentController::sharedDocumentController().recentDocumentPaths();
  QStringList names;
  for (const std::string& path : paths) names << decodedFileName(lastPathComponent(path));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    QString name = names[static_cast<int>(i)];
    // Two files of one name are told apart by their folders.
    if (names.count(name) > 1) name += QStringLiteral(" (%1)").arg(decodedFileName(folderOfPath(paths[i])));
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
    auto* item = new QAction(number + QLatin1Char(' ') + name, menu);
    item->setProperty(kRecentItem, true);
    item->setToolTip(decodedFileName(paths[i]));
    const std::string path = paths[i];
    QObject::connect(item, &QAction::triggered, item, [this, path, item] {
      performCommand(UserInterfaceItem("openRecentDocument:", toText(item->text()), path));
    });
    menu->insertAction(first, item);
  }
  if (paths.empty()) {
    auto* none = new QAction(QStringLiteral("No Recent Documents"), menu);
    none->setProperty(kRecentItem, true);
    none->setEnabled(false);
    menu->insertAction(first, none);
  }
}

void WindowController::setStatusText(TextView text) {
  if (!statusText_) {
    statusText_ = new QLabel(window_);
    statusText_->setObjectName(QStringLiteral("statusText"));
    statusText_->setTextFormat(Qt::PlainText);
    window_->statusBar()->addWidget(statusText_, 1);
    // The corner that resizes the window is shown to accessibility tools too, and needs a name.
    for (QSizeGrip* grip : window_->statusBar()->findChildren<QSizeGrip*>())
      grip->setAccessibleName(QStringLiteral("Resize the window"));
  }
  statusText_->setText(toQString(text));
}

void WindowController::synchronizeWindowTitleWithDocumentName() {
  if (!window_) return;
  window_->setWindowFilePath(decodedFileName(document_.fileName()));
  // "[*]" stands for the edited marker; in the name it is written twice to show as itself.
  QString name = decodedFileName(document_.displayName());
  name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  // A file the user may not write is marked after its name, as the desktop's editors mark it.
  const QString readOnly =
      document_.fileWriteRefusal() != 0 ? QStringLiteral(" \u2014 read-only") : QString();
  window_->setWindowTitle(name + QStringLiteral("[*]") + readOnly);
  window_->setWindowModified(document_.isDocumentEdited());
}

void WindowController::performClose(Control*) {
  // Unlike closeWindow(), this leaves closing_ alone, so the document is asked first.
  if (window_) window_->close();
}

void WindowController::performFindPanelAction(Control*) {
  if (SearchField* field = searchField()) field->selectText();
}

SearchField* WindowController::searchField() const {
  for (const auto& control : controls_)
    if (auto* field = dynamic_cast<SearchField*>(control.get())) return field;
  return nullptr;
}

bool WindowController::validateUserInterfaceItem(UserInterfaceItem& item) {
  if (item.action() == "performFindPanelAction:") return searchField() != nullptr;
  return true;
}

void WindowController::openFirstMenuWithF10(QMenuBar* bar) {
  // While a menu is open it has the keyboard and the window's shortcuts do not fire, so F10 then
  // changes nothing.
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F10), window_);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, bar, [bar] {
    for (QAction* action : bar->actions()) {
      if (action->menu() && action->isVisible() && action->isEnabled()) {
        bar->setActiveAction(action);
        return;
      }
    }
  });
}

bool WindowController::windowShouldClose() {
  if (closing_) return true;
  // A refusal leaves the document open, and the window ignores the close event.
  if (!document_.canCloseDocument()) return false;
  document_.close();
  return true;
}

}  // namespace trellwick
