#pragma once

#include <QFrame>
#include <QPointer>
#include <memory>
#include <vector>

#include "platform/appkit/message_bar_stack.h"

class QPushButton;

namespace trellwick {

class Button;

// The widget of one bar of a MessageBarStack: the icon of its style, its text, and its buttons, each a
// Button that sends its action along the window's responder chain, in a frame tinted after its style
// with a border of the tint. It is as tall as its text needs at the width where it wraps the most
// (its size hint) at any width, so that the window's minimum size, which its layouts take from the
// bars, has room for all of the text. To accessibility tools it is an alert named by its text, and
// it tells them of itself (an Alert event) the first time it shows.
class MessageBar : public QFrame {
 public:
  MessageBar(const MessageBarContent& content, WindowController* windowController);
  ~MessageBar() override;

  // Whether the bar shows exactly `content`.
  bool shows(const MessageBarContent& content) const { return content == content_; }

  MessageBarStyle barStyle() const { return content_.style; }

  // The default button, or null.
  QPushButton* defaultButton() const;

  // The widget that had the keyboard focus before the default button took it; given it back when the
  // bar goes.
  QPointer<QWidget> focusBefore;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QColor tint() const;

  MessageBarContent content_;
  bool announced_ = false;
  std::vector<std::unique_ptr<Button>> buttons_;  // before the widgets they wrap go with the frame
};

}  // namespace trellwick
