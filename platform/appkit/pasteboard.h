#pragma once

// The desktop's clipboard, over QClipboard: the text that Copy and Cut put there and Paste takes,
// shared with every other program of the desktop.

#include <cstddef>
#include <optional>

#include "platform/foundation/text.h"

namespace trellwick {

class Pasteboard {
 public:
  // The clipboard that Copy, Cut and Paste use (not the selection that X11 pastes with the middle
  // button).
  static Pasteboard generalPasteboard() { return Pasteboard(); }

  // The clipboard's text; nothing when it holds none (empty, or only images, files and the like).
  std::optional<Text> stringValue() const;
  // Whether the clipboard holds text, without taking it.
  bool holdsString() const;
  // The length of the clipboard's text in UTF-16 code units, and its lines (the LFs in it, one more
  // when it ends without one), without a copy of it where this process put it there (another
  // program's text is fetched to be measured); nothing when it holds none.
  struct StringSize {
    std::size_t units = 0;
    std::size_t lines = 0;
  };
  std::optional<StringSize> stringSize() const;
  // Puts `text` on the clipboard in place of what it held.
  void setStringValue(TextView text);

 private:
  Pasteboard() = default;
};

}  // namespace trellwick
