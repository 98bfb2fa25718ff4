#include "platform/appkit/window_controller.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <functional>
#include <map>
#include <utility>

#include "platform/appkit/application.h"
#include "platform/appkit/application_description.h"
#include "platform/appkit/button.h"
#include "platform/appkit/control.h"
#include "platform/appkit/document.h"
#include "platform/appkit/event_filter.h"
#include "platform/appkit/file_name_conversion.h"
#include "platform/appkit/label.h"
#include "platform/appkit/message_bar.h"
#include "platform/appkit/nib_loading.h"
#include "platform/appkit/pop_up_button.h"
#include "platform/appkit/search_field.h"
#include "platform/appkit/tab_view.h"
#include "platform/appkit/table_view.h"
#include "platform/appkit/text_conversion.h"
#include "platform/appkit/text_field.h"
#include "platform/appkit/window.h"

namespace trellwick {
namespace {

// The property of a menu command that keeps the title its resource gave it, which validation starts
// from each time.
constexpr const char* kResourceTitle = "resourceTitle";

// The control for a named widget of a window resource, or null for widgets that are no control
// (layouts' containers, labels that no outlet names, and the inner widgets Qt names "qt_...").
std::unique_ptr<Control> makeControl(QWidget* widget, bool outlet, WindowController* owner) {
  QString name = widget->objectName();
  if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) return nullptr;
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
}

WindowController::~WindowController() {
  // Controls first, while their widgets exist; then the window with its widgets.
  controls_.clear();
  if (window_) {
    window_->detachFromController();
    delete window_;
  }
}

std::string WindowController::nibPath(const std::string& nibName) {
  if (nibName.find('/') != std::string::npos) return nibName;
  return ":/resources/" + nibName + ".ui";
}

bool WindowController::loadWindow(const std::string& path, Error* error) {
  QWidget* top = loadNib(
      path, [this] { return new Window(this); }, error);
  if (!top) return false;
  auto* window = dynamic_cast<Window*>(top);
  if (!window) {
    // A plain widget form becomes the window's central widget.
    window = new Window(this);
    window->setCentralWidget(top);
    window->resize(top->size());
    window->setMinimumSize(top->minimumSize());
    resourceMinimumWidth_ = top->minimumWidth();
    resourceMinimumHeight_ = top->minimumHeight();
  }
  window_ = window;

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
    for (QAction* action : bar->findChildren<QAction*>()) action->setProperty(kResourceTitle, action->text());
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
      QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { validateMenuItems(); });
      QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        for (QAction* action : menu->actions())
          if (!action->property("action").toString().isEmpty()) action->setEnabled(true);
      });
    }
  }
  synchronizeWindowTitleWithDocumentName();
  document_.windowControllerDidLoadNib(*this);
  return true;
}

Control* WindowController::controlNamed(const std::string& objectName) const {
  for (const auto& control : controls_)
    if (control->identifier() == objectName) return control.get();
  return nullptr;
}

void WindowController::showWindow() {
  if (!window_) return;
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void WindowController::closeWindow() {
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
  QWidget* focus = window_ ? window_->focusWidget() : nullptr;
  if (!focus) return nullptr;
  for (const auto& control : controls_)
    if (control->widget() == focus) return dynamic_cast<TextField*>(control.get());
  return nullptr;
}

bool WindowController::validateCommand(UserInterfaceItem& item) {
  Responder* target = targetForAction(item.action());
  return target && target->validateUserInterfaceItem(item);
}

bool WindowController::performCommand(const std::string& action, TextView title) {
  Responder* target = targetForAction(action);
  UserInterfaceItem item(action, Text(title));
  if (!target || !target->validateUserInterfaceItem(item)) return false;
  return sendActionToTarget(target, action, nullptr);
}

void WindowController::validateMenuItems() {
  if (!menuBar_) return;
  for (QAction* action : menuBar_->findChildren<QAction*>()) {
    const QString name = action->property("action").toString();
    if (name.isEmpty()) continue;
    UserInterfaceItem item(name.toStdString(), toText(action->property(kResourceTitle).toString()));
    action->setEnabled(validateCommand(item));
    action->setText(toQString(item.title()));
  }
}

void WindowController::setStatusText(TextView text) {
  if (!statusText_) {
    statusText_ = new QLabel(window_);
    statusText_->setObjectName(QStringLiteral("statusText"));
    statusText_->setTextFormat(Qt::PlainText);
    window_->statusBar()->addWidget(statusText_, 1);
    fitMinimumSize();
  }
  statusText_->setText(toQString(text));
}

void WindowController::showMessageBar(const std::string& identifier, MessageBarStyle style, TextView text,
                                      const std::vector<MessageBarButton>& buttons, int defaultButton) {
  if (!window_) return;
  MessageBar* before = messageBar(identifier);
  if (before && before->shows(style, text, buttons, defaultButton)) return;
  if (!messageBars_) {
    messageBars_ = new QWidget;
    messageBars_->setObjectName(QStringLiteral("messageBars"));
    auto* bars = new QVBoxLayout(messageBars_);
    bars->setContentsMargins(0, 0, 0, 0);
    // Above the contents, inside their margins where their layout stands them in a column; else
    // above the whole of them.
    QWidget* contents = window_->centralWidget();
    if (auto* column = qobject_cast<QBoxLayout*>(contents ? contents->layout() : nullptr);
        column && column->direction() == QBoxLayout::TopToBottom) {
      column->insertWidget(0, messageBars_);
    } else {
      auto* whole = new QWidget;
      auto* layout = new QVBoxLayout(whole);
      layout->addWidget(messageBars_);
      if (contents) layout->addWidget(contents, 1);
      window_->setCentralWidget(whole);
    }
  }
  auto* bar = new MessageBar(identifier, style, text, buttons, defaultButton, this);
  auto* bars = static_cast<QVBoxLayout*>(messageBars_->layout());
  int at = bars->count();
  if (before) {
    at = bars->indexOf(before);
  } else if (style == MessageBarStyle::kWarning) {
    // Warnings stand above notes.
    at = 0;
    while (at < bars->count()) {
      auto* other = dynamic_cast<MessageBar*>(bars->itemAt(at)->widget());
      if (other && !other->objectName().isEmpty() && other->barStyle() != MessageBarStyle::kWarning) break;
      ++at;
    }
  }
  bars->insertWidget(at, bar);
  bar->show();
  messageBars_->show();
  fitMinimumSize();
  QWidget* focus = window_->focusWidget();
  // A default button takes the keyboard, so that Return presses it; but not from a text field, where
  // the user may be typing and the next keys (a space among them) would press the button instead.
  if (QPushButton* button = bar->defaultButton(); button && !qobject_cast<QLineEdit*>(focus)) {
    bar->focusBefore = before && before->isAncestorOf(focus) ? before->focusBefore : QPointer<QWidget>(focus);
    button->setFocus(Qt::OtherFocusReason);
  }
  if (before) {
    before->focusBefore = nullptr;  // the new bar gives it back
    removeMessageBar(before);
  }
}

void WindowController::hideMessageBar(const std::string& identifier) {
  if (MessageBar* bar = messageBar(identifier)) removeMessageBar(bar);
}

void WindowController::removeMessageBar(MessageBar* bar) {
  QWidget* focus = window_->focusWidget();
  const bool hadFocus = focus && bar->isAncestorOf(focus);
  // The bar may go in the middle of its own button's click: it is deleted once that has returned.
  bar->setObjectName(QString());
  bar->hide();
  bar->deleteLater();
  if (hadFocus && bar->focusBefore && bar->focusBefore->isVisibleTo(window_))
    bar->focusBefore->setFocus(Qt::OtherFocusReason);
  bool anyShown = false;
  for (QObject* child : messageBars_->children())
    if (auto* other = dynamic_cast<MessageBar*>(child)) anyShown = anyShown || !other->objectName().isEmpty();
  if (!anyShown) messageBars_->hide();
  fitMinimumSize();
}

void WindowController::fitMinimumSize() {
  if (resourceMinimumWidth_ <= 0 || resourceMinimumHeight_ <= 0) return;
  int height = resourceMinimumHeight_;
  if (statusText_) height += window_->statusBar()->sizeHint().height();
  if (messageBars_ && !messageBars_->isHidden()) {
    // The bars going: only those that stay count.
    int bars = 0;
    for (QObject* child : messageBars_->children())
      if (auto* bar = dynamic_cast<MessageBar*>(child); bar && !bar->objectName().isEmpty()) {
        const int tall = bar->heightForWidth(resourceMinimumWidth_);
        bars += (tall > 0 ? tall : bar->sizeHint().height()) + messageBars_->layout()->spacing();
      }
    height += bars;
  }
  window_->setMinimumSize(resourceMinimumWidth_, height);
}

MessageBar* WindowController::messageBar(const std::string& identifier) const {
  if (!messageBars_) return nullptr;
  const QString name = QString::fromStdString(identifier);
  for (QObject* child : messageBars_->children())
    if (auto* bar = dynamic_cast<MessageBar*>(child); bar && bar->objectName() == name) return bar;
  return nullptr;
}

void WindowController::synchronizeWindowTitleWithDocumentName() {
  if (!window_) return;
  window_->setWindowFilePath(decodedFileName(document_.fileName()));
  // "[*]" stands for the edited marker; in the name it is written twice to show as itself.
  QString name = decodedFileName(document_.displayName());
  name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  window_->setWindowTitle(name + QStringLiteral("[*]"));
  window_->setWindowModified(document_.isDocumentEdited());
}

void WindowController::performClose(Control*) {
  if (window_) window_->close();
}

bool WindowController::windowShouldClose() {
  if (closing_) return true;
  if (!document_.canCloseDocument()) return false;
  document_.close();
  return true;
}

}  // namespace trellwick
