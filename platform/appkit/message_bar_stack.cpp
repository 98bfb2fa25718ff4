#include "platform/appkit/message_bar_stack.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cstddef>

#include "platform/appkit/message_bar.h"

namespace trellwick {

MessageBarStack::MessageBarStack(QWidget* container, WindowController* windowController)
    : Control(container, windowController) {
  if (!container->layout()) {
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
  }
  container->hide();
}

// The bars are the container's children and go with the window.
MessageBarStack::~MessageBarStack() = default;

void MessageBarStack::show(Handle& handle, const MessageBarContent& content) {
  QWidget* container = widget();
  auto* column = container ? qobject_cast<QBoxLayout*>(container->layout()) : nullptr;
  if (!column) return;
  auto before = find(handle.id_);
  if (before != shown_.end() && before->bar->shows(content)) return;
  auto* bar = new MessageBar(content, windowController());
  MessageBar* replaced = nullptr;
  if (before != shown_.end()) {
    replaced = before->bar;
    before->bar = bar;
    column->insertWidget(column->indexOf(replaced), bar);
  } else {
    handle.id_ = ++lastId_;
    const std::size_t at = placeFor(content.style);
    column->insertWidget(static_cast<int>(at), bar);
    shown_.insert(shown_.begin() + static_cast<std::ptrdiff_t>(at), {handle.id_, bar});
  }
  bar->show();
  container->show();
  QWidget* focus = container->window()->focusWidget();
  // A default button takes the keyboard, so that Return presses it; but not from a text field, where
  // the user may be typing and the next keys (a space among them) would press the button instead.
  if (QPushButton* button = bar->defaultButton(); button && !qobject_cast<QLineEdit*>(focus)) {
    bar->focusBefore =
        replaced && replaced->isAncestorOf(focus) ? replaced->focusBefore : QPointer<QWidget>(focus);
    button->setFocus(Qt::OtherFocusReason);
  }
  if (replaced) {
    replaced->focusBefore = nullptr;  // the new bar gives it back
    remove(replaced);
  }
}

void MessageBarStack::hide(Handle& handle) {
  auto shown = find(handle.id_);
  handle.id_ = 0;
  if (shown == shown_.end()) return;
  MessageBar* bar = shown->bar;
  shown_.erase(shown);
  remove(bar);
  if (shown_.empty() && widget()) widget()->hide();
}

std::vector<MessageBarStack::Shown>::iterator MessageBarStack::find(std::uint64_t id) {
  if (id == 0) return shown_.end();
  return std::find_if(shown_.begin(), shown_.end(), [id](const Shown& shown) { return shown.id == id; });
}

std::size_t MessageBarStack::placeFor(MessageBarStyle style) const {
  if (style != MessageBarStyle::kWarning) return shown_.size();
  // Warnings stand above notes.
  std::size_t at = 0;
  while (at < shown_.size() && shown_[at].bar->barStyle() == MessageBarStyle::kWarning) ++at;
  return at;
}

void MessageBarStack::remove(MessageBar* bar) {
  QWidget* window = bar->window();
  QWidget* focus = window->focusWidget();
  const bool hadFocus = focus && bar->isAncestorOf(focus);
  if (QLayout* column = widget() ? widget()->layout() : nullptr) column->removeWidget(bar);
  // The bar may go in the middle of its own button's click: it is deleted once that has returned.
  bar->hide();
  bar->deleteLater();
  if (hadFocus && bar->focusBefore && bar->focusBefore->isVisibleTo(window))
    bar->focusBefore->setFocus(Qt::OtherFocusReason);
}

}  // namespace trellwick
