#pragma once

#include <QFrame>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/window_controller.h"
#include "platform/foundation/text.h"

class QPushButton;

namespace trellwick {

class Button;

// The widget of one bar that WindowController::showMessageBar shows above the window's contents: the
// icon of its style, its text, and its buttons, each a Button that sends its action along the
// window's responder chain, in a frame tinted after its style with a border of the tint.
class MessageBar : public QFrame {
 public:
  MessageBar(const std::string& identifier, MessageBarStyle style, TextView text,
             const std::vector<MessageBarButton>& buttons, int defaultButton,
             WindowController* windowController);
  ~MessageBar() override;

  // Whether the bar shows exactly this.
  bool shows(MessageBarStyle style, TextView text, const std::vector<MessageBarButton>& buttons,
             int defaultButton) const;

  MessageBarStyle barStyle() const { return style_; }

  // The default button, or null.
  QPushButton* defaultButton() const;

  // The widget that had the keyboard focus before the default button took it; given it back when the
  // bar goes.
  QPointer<QWidget> focusBefore;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor tint() const;

  MessageBarStyle style_;
  Text text_;
  std::vector<MessageBarButton> buttonsShown_;
  int defaultButton_;
  std::vector<std::unique_ptr<Button>> buttons_;  // before the widgets they wrap go with the frame
};

}  // namespace trellwick
