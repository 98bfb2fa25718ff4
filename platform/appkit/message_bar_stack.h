#pragma once

// The bars above a window's contents, which tell of something the user may want to act on without
// stopping them as an alert would. The window resource gives them their place: an empty widget with a
// vertical layout and the property `messageBarStack` set to true, which the window wraps in a
// MessageBarStack as it wraps its other controls, and which a document binds as an outlet. The stack
// shows the bars it is given; which bars, and what they say and do, is the document's to decide.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/appkit/control.h"
#include "platform/foundation/text.h"

class QWidget;

namespace trellwick {

class MessageBar;

// What a bar tells of: a note, or a warning that the user may lose work.
enum class MessageBarStyle { kInformation, kWarning };

// A button of a bar: its title ('&' marks the letter of its mnemonic) and the action it sends along the
// window's responder chain, as the window's controls send theirs.
struct MessageBarButton {
  Text title;
  std::string action;
  friend bool operator==(const MessageBarButton&, const MessageBarButton&) = default;
};

// All that a bar shows: the icon of its style, its text and its buttons. `defaultButton` (an index of
// `buttons`, or -1 for none) names the button that Return presses.
struct MessageBarContent {
  MessageBarStyle style = MessageBarStyle::kInformation;
  Text text;
  std::vector<MessageBarButton> buttons;
  int defaultButton = -1;
  friend bool operator==(const MessageBarContent&, const MessageBarContent&) = default;
};

class MessageBarStack : public Control {
 public:
  // A bar of the stack as its caller keeps it: none until show gives it one, and none again once hide
  // has taken the bar away.
  class Handle {
   public:
    bool isNone() const { return id_ == 0; }

   private:
    friend class MessageBarStack;
    std::uint64_t id_ = 0;
  };

  // Over the resource's `container`, which holds nothing but the bars; it takes no room while none
  // shows.
  MessageBarStack(QWidget* container, WindowController* windowController);
  ~MessageBarStack() override;

  // Shows `content` in the bar of `handle`: a bar that shows exactly that stays as it is, one that shows
  // something else shows this instead in its place, and a handle of none gets a new bar, which stands
  // under the bars of its style that came before it, warnings above notes. The bars' buttons are
  // reached with Tab before the window's other controls. A default button takes the keyboard focus
  // when its bar comes, unless a text field has it (the user may be typing there), and gives it back
  // when the bar goes.
  void show(Handle& handle, const MessageBarContent& content);
  // Takes the bar of `handle` away, if it shows, and makes the handle none.
  void hide(Handle& handle);

 private:
  struct Shown {
    std::uint64_t id;
    MessageBar* bar;  // the container's child
  };
  // The place of the bar of `id` in shown_, or its end.
  std::vector<Shown>::iterator find(std::uint64_t id);
  // Where a new bar of `style` stands.
  std::size_t placeFor(MessageBarStyle style) const;
  // Takes `bar` out of the layout and away, giving the keyboard focus back where it was before the bar
  // took it.
  void remove(MessageBar* bar);

  std::vector<Shown> shown_;  // top to bottom, as the layout holds them
  std::uint64_t lastId_ = 0;
};

}  // namespace trellwick
