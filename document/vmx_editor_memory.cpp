// What the commands that copy many entries take of memory, counted before they run: a process that
// passes its control group's limit is ended by the kernel, edits and all, where a full address space
// only fails an allocation. The counts are of what each command makes, per UTF-16 code unit of the
// texts it copies and per entry, rounded up. A need below kSmallNeed is let through unchecked: every
// check reads the kernel's files, and no limit is so close that it matters.

#include <cstdint>
#include <string>

#include "document/vmx_editor.h"
#include "platform/appkit/pasteboard.h"

namespace trellwick {
namespace {

constexpr std::uint64_t kSmallNeed = std::uint64_t(16) << 20;

std::uint64_t unlessSmall(std::uint64_t need) { return need < kSmallNeed ? 0 : need; }

}  // namespace

std::uint64_t VMXEditor::memoryNeedOfAction(const std::string& name) const {
  if (name == "paste:") {
    // The clipboard's text taken as a text of the store's own, read into a store of its own, made
    // into the changes of a step, and the step's block: four copies of every unit at two bytes, and
    // for each line an entry in each of those.
    const std::optional<Pasteboard::StringSize> size = Pasteboard::generalPasteboard().stringSize();
    if (!size) return 0;
    return unlessSmall(10 * std::uint64_t{size->units} + 300 * std::uint64_t{size->lines});
  }
  const bool copies = name == "copy:" || name == "cut:";
  if (copies || name == "delete:") {
    const auto rows = static_cast<std::uint64_t>(editTable ? editTable->numberOfSelectedRows() : 0);
    if (rows == 0 || vmxKeyValues_.count() == 0) return 0;
    // The entries selected are taken to be as long as the entries are on average.
    std::uint64_t units = 0;
    vmxKeyValues_.forEach([&units](TextView key, TextView value) { units += key.size() + value.size(); });
    const std::uint64_t unitsPerEntry = units / vmxKeyValues_.count() + 1;
    // Copy: the keys, the lines in UTF-8, the text made of them and the clipboard's. Cut and Delete:
    // a change and the step's block for each entry.
    std::uint64_t perEntry = 0;
    if (copies) perEntry += 9 * unitsPerEntry + 48;
    if (name != "copy:") perEntry += 6 * unitsPerEntry + 250;
    return unlessSmall(rows * perEntry);
  }
  if (name == "undo:" || name == "redo:") {
    const EntryStep* step = name == "undo:" ? history_.stepToUndo() : history_.stepToRedo();
    if (!step) return 0;
    // The values the step sets again are copied into the store, with an entry and its place in the
    // table and the problems list for each.
    std::uint64_t units = 0;
    for (const EntryChangeView change : step->changes) {
      units += change.key.size();
      if (change.before) units += change.before->size();
      if (change.after) units += change.after->size();
    }
    return unlessSmall(4 * units + 150 * std::uint64_t{step->changes.size()});
  }
  return 0;
}

std::uint64_t VMXEditor::memoryNeedOfSaving(const std::string&) const {
  // The text in UTF-8, at most three bytes a unit and a few for each line; and the file's old bytes,
  // which a save in place holds while it writes.
  std::uint64_t units = 0;
  vmxKeyValues_.forEach([&units](TextView key, TextView value) { units += key.size() + value.size(); });
  return 3 * units + 8 * std::uint64_t{vmxKeyValues_.count()} +
         static_cast<std::uint64_t>(fileDiskState().size);
}

}  // namespace trellwick
