#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "platform/foundation/text.h"

namespace trellwick {

// An entry's value on one side of a change, or none (no entry). A value is held as its own text, or
// as one immutable text shared with others that hold it: a value of many megabytes, which the value
// field and the two sides of one step hold alike, is then kept once. Either way it reads as a Text.
class ChangedValue {
 public:
  ChangedValue() = default;
  ChangedValue(std::nullopt_t) {}
  ChangedValue(Text text) : value_(std::move(text)) {}
  ChangedValue(const char16_t* text) : value_(Text(text)) {}
  ChangedValue(std::optional<Text> text) {
    if (text) value_ = std::move(*text);
  }
  // Null is no entry.
  explicit ChangedValue(std::shared_ptr<const Text> text) {
    if (text) value_ = std::move(text);
  }

  bool has_value() const { return !std::holds_alternative<std::monostate>(value_); }
  explicit operator bool() const { return has_value(); }
  // The text; has_value() must be true.
  const Text& operator*() const {
    if (const Text* own = std::get_if<Text>(&value_)) return *own;
    return *std::get<Shared>(value_);
  }
  const Text* operator->() const { return &**this; }

  // Whether both are one shared text, the same object: a pointer comparison, not of the texts.
  bool sharesTextWith(const ChangedValue& other) const {
    const Shared* mine = std::get_if<Shared>(&value_);
    const Shared* theirs = std::get_if<Shared>(&other.value_);
    return mine && theirs && *mine == *theirs;
  }

  // The shared text, when the value is held as one; null otherwise.
  const std::shared_ptr<const Text>* sharedText() const { return std::get_if<Shared>(&value_); }

  // Equal when both are no entry, or both texts are equal.
  friend bool operator==(const ChangedValue& a, const ChangedValue& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || a.sharesTextWith(b) || *a == *b;
  }

 private:
  using Shared = std::shared_ptr<const Text>;
  std::variant<std::monostate, Text, Shared> value_;
};

// One entry's change: its value before and after.
struct EntryChange {
  Text key;
  ChangedValue before;
  ChangedValue after;
};

}  // namespace trellwick
