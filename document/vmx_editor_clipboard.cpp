// Copy, Cut and Paste of entries. The clipboard holds entries as the lines that a save writes for
// them, in the order of the table, so that they paste into a text editor or a terminal as a fragment
// of a vmx file; and a text pastes as the lines of a file are read, so that such a fragment, or any
// vmx file's text, pastes back as its entries.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "document/document_alerts.h"
#include "document/vmx_editor.h"
#include "model/vmx_format.h"
#include "platform/appkit/pasteboard.h"

namespace trellwick {

void VMXEditor::copy(Control*) {
  // The lines straight from the store's order where the rows show it as it is.
  if (const auto positions = entries_.selectedPositions()) {
    if (positions->empty()) return;
    Pasteboard::generalPasteboard().setStringValue(fromUTF8(vmxLinesOfPositions(vmxKeyValues_, *positions)));
    return;
  }
  const std::vector<Text> keys = selectedKeys();
  if (keys.empty()) return;
  Pasteboard::generalPasteboard().setStringValue(fromUTF8(vmxLines(vmxKeyValues_, keys)));
}

void VMXEditor::cut(Control*) {
  std::vector<EntryChange> changes;
  if (const auto positions = entries_.selectedPositions()) {
    // As Copy: the lines and the keys straight from the store's order, each key copied once, into
    // its change.
    if (positions->empty()) return;
    Pasteboard::generalPasteboard().setStringValue(fromUTF8(vmxLinesOfPositions(vmxKeyValues_, *positions)));
    std::size_t count = 0;
    for (const auto& [first, last] : *positions) count += static_cast<std::size_t>(last - first) + 1;
    changes.reserve(count);
    for (const auto& [first, last] : *positions)
      for (EntryIndex position = first; position <= last; ++position)
        changes.push_back({Text(*vmxKeyValues_.ithKey(position)), std::nullopt, std::nullopt});
  } else {
    const std::vector<Text> keys = selectedKeys();
    if (keys.empty()) return;
    Pasteboard::generalPasteboard().setStringValue(fromUTF8(vmxLines(vmxKeyValues_, keys)));
    changes.reserve(keys.size());
    for (const Text& key : keys) changes.push_back({key, std::nullopt, std::nullopt});
  }
  commitEntryEdit(u"Cut", std::move(changes), {});
}

void VMXEditor::paste(Control*) {
  const std::optional<Text> text = Pasteboard::generalPasteboard().stringValue();
  if (!text) return;
  // Lines that are not settings are counted, not asked about one by one.
  KeyValueStore pasted;
  std::size_t notSettings = 0;
  Text firstNotSetting;
  const VMXReadResult result = readVMXText(*text, pasted, [&](TextView line) {
    if (notSettings++ == 0) firstNotSetting = Text(line);
    return true;
  });
  if (result.outcome == VMXReadResult::kTooBig) {
    runInformationalAlert(this, u"Nothing to paste", u"The clipboard's text is too long to paste.");
    return;
  }
  if (pasted.count() == 0) {
    runInformationalAlert(this, u"Nothing to paste",
                          u"The clipboard holds no settings. Settings paste as the lines of a vmx file hold "
                          u"them, one a line, such as bios.bootDelay = \"5000\".");
    return;
  }
  if (notSettings > 0 && !askToPasteTheRest(this, notSettings, firstNotSetting)) return;

  // Each entry is set as Add or Replace sets it. The reader makes no entry that the file could not
  // carry (its keys and values are trimmed, a key holds no "=" and begins with no "#", neither holds
  // a line break), so none needs Add or Replace's refusals; an empty key, which a file may hold and a
  // copy of such an entry gives, pastes as it reads.
  std::vector<EntryChange> changes;
  std::vector<Text> keys;
  changes.reserve(pasted.count());
  keys.reserve(pasted.count());
  pasted.forEachInOrder([&](TextView key, TextView value) {
    changes.push_back({Text(key), std::nullopt, Text(value)});  // commitEntryEdit notes the value before
    keys.emplace_back(key);
  });
  commitEntryEdit(u"Paste", std::move(changes), keys);
}

}  // namespace trellwick
