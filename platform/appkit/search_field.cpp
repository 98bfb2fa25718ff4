#include "platform/appkit/search_field.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>

#include "platform/appkit/event_filter.h"

namespace trellwick {

SearchField::SearchField(QLineEdit* lineEdit, WindowController* windowController)
    : TextField(lineEdit, windowController, SendsAction::onEveryEdit) {
  filter_ = std::make_unique<EventFilter>([this](QObject*, QEvent* event) { return handleEvent(event); });
  lineEdit->installEventFilter(filter_.get());
}

SearchField::~SearchField() {
  if (QLineEdit* field = lineEdit()) field->removeEventFilter(filter_.get());
}

bool SearchField::handleEvent(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
  // An empty field lets Escape go on to the window.
  if (lineEdit()->text().isEmpty()) return false;
  clearText();
  return true;
}

void SearchField::selectText() {
  QLineEdit* field = lineEdit();
  if (!field) return;
  // Every tab widget between the field and the window shows the page that holds it.
  for (QWidget* page = field; page; page = page->parentWidget()) {
    QWidget* stack = page->parentWidget();
    if (auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr) {
      if (const int index = tabs->indexOf(page); index >= 0) tabs->setCurrentIndex(index);
    }
  }
  field->setFocus(Qt::ShortcutFocusReason);
  field->selectAll();
}

}  // namespace trellwick
