#pragma once

#include <optional>

#include "platform/foundation/text.h"

namespace trellwick {

// One entry's change: its value before and after; nullopt is no entry.
struct EntryChange {
  Text key;
  std::optional<Text> before;
  std::optional<Text> after;
};

}  // namespace trellwick
