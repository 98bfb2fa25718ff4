#include "document/vmx_editor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <variant>

#include "document/document_alerts.h"
#include "model/declared_encoding.h"
#include "model/keys_read_as_one.h"
#include "model/settings_catalogue.h"
#include "model/vmx_format.h"
#include "platform/appkit/alert.h"
#include "platform/appkit/save_panel.h"
#include "platform/appkit/window_controller.h"
#include "platform/foundation/file_path.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/memory_limits.h"
#include "presets/preset_values.h"

namespace trellwick {

VMXEditor::VMXEditor() {
  history_.setListener([this](const EntryStep& step, ChangeSide side) { entriesDidChange(step, side); });
  bindOutlet("tabView", tabView);
  bindOutlet("editNewKey", editNewKey);
  bindOutlet("editNewValue", editNewValue);
  bindOutlet("editTable", editTable);
  bindOutlet("entryFilter", entryFilter);
  bindOutlet("entryFilterCount", entryFilterCount);
  for (std::size_t i = 0; i < kPresets.size(); ++i)
    bindOutlet(std::string(kPresets[i].outlet), presetPopUps[i]);
  bindOutlet("messageBars", messageBars);
  bindOutlet("problemTable", problemTable);
  bindOutlet("noProblems", noProblems);
  bindOutlet("editNewKeyMeaning", editNewKeyMeaning);
  // Each with what it does, for the alert that says when memory ran out: "... to undo the change in
  // “NAME”."
  registerAction("clickTableAction:", &VMXEditor::clickTableAction, u"show the selected entry of");
  registerAction("editAddNewLine:", &VMXEditor::editAddNewLine, u"add the entry to");
  registerAction("editDeleteSelectedLine:", &VMXEditor::editDeleteSelectedLine, u"delete the entry from");
  registerAction("preconfigChangeSettings:", &VMXEditor::preconfigChangeSettings, u"change the setting in");
  registerAction("filterEntries:", &VMXEditor::filterEntries, u"filter the entries of");
  registerAction("undo:", &VMXEditor::undo, u"undo the change in");
  registerAction("redo:", &VMXEditor::redo, u"redo the change in");
  registerAction("delete:", &VMXEditor::deleteSelectedEntries, u"delete the entries from");
  registerAction("selectAll:", &VMXEditor::selectAll, u"select the entries of");
  registerAction("copy:", &VMXEditor::copy, u"copy the entries of");
  registerAction("cut:", &VMXEditor::cut, u"cut the entries of");
  registerAction("paste:", &VMXEditor::paste, u"paste into");
  registerAction("keepDocumentVersion:", &VMXEditor::keepDocumentVersion, u"keep your version of");
  registerAction("reopenWithEncoding:", &VMXEditor::reopenWithEncoding, u"reopen");
  registerAction("goToProblemEntry:", &VMXEditor::goToProblemEntry, u"show the entry of");
}

std::string VMXEditor::windowNibName() const { return "VMXEditor"; }

const TextView* VMXEditor::ithKey(EntryIndex position) const { return vmxKeyValues_.ithKey(position); }

void VMXEditor::preconfigReadSettings() {
  const PresetPositions positions = readPresetPositions(vmxKeyValues_);
  for (std::size_t i = 0; i < presetPopUps.size(); ++i) presetPopUps[i]->selectItemAtIndex(positions[i]);
}

void VMXEditor::windowControllerDidLoadNib(WindowController& windowController) {
  Document::windowControllerDidLoadNib(windowController);
  entries_.wire(editTable, entryFilter, entryFilterCount);
  // The Key column fits its keys, as far as that leaves the Value column half of the width.
  editTable->sizeColumnToFitContents(0, 0.5);
  entries_.reload();
  tabView->setDelegate(this);
  editTable->setAction("clickTableAction:");
  preconfigReadSettings();
  noteKeysReadAsOne(nullptr, ChangeSide::kAfter);
  // The fields complete what is typed, and the line under them says what the typed key means.
  editNewKey->setCompletionSource([this](TextView typed) { return keyCompletions(typed); });
  editNewValue->setCompletionSource([this](TextView typed) { return valueCompletions(typed); });
  editNewKey->setTextDidChange([this] { showKeyMeaning(); });
  showKeyMeaning();
  problemTable->sizeColumnToFitContents(0, 0.3);
  problems_.wire(problemTable, noProblems);
  if (!problemsFound_) problems_.findAll();
  problemsFound_ = false;
  showStatus(windowController);
}

void VMXEditor::prepareToSave(const std::string&) {
  // The file is written as UTF-8; a file that says otherwise, or text beyond ASCII that says nothing,
  // would be read back wrongly.
  if (const std::vector<Text> keys = encodingDeclarationsToSet(vmxKeyValues_); !keys.empty()) {
    std::vector<EntryChange> changes;
    for (const Text& key : keys) changes.push_back({key, std::nullopt, Text(kUTF8EncodingValue)});
    commitChanges(u"Encoding", std::move(changes), Shows::kTable);
  }
}

std::optional<std::string> VMXEditor::dataOfType(const std::string&, Error*) {
  // The panel of a long save shows the text being made; a save is not cancelled half-way.
  return vmxData(vmxKeyValues_,
                 [this](std::uint64_t done, std::uint64_t total) { reportProgress(done, total); });
}

bool VMXEditor::readFromData(std::string_view data, const std::string&, Error* error) {
  KeyValueStore store;
  // The reading runs aside from the window's thread (runAside), into a store of its own; the question
  // about a line is asked back on the window's thread, as an alert is.
  const UnrecognizedLineQuestion ignoreLine = [this](TextView line) {
    return askOnMainThread([this, line] { return askToIgnoreUnrecognizedLine(this, line); });
  };
  const ReadProgress progress = [this](std::uint64_t done, std::uint64_t total) {
    return reportProgress(done, total);
  };
  std::optional<EncodingChoice> choice = readChoice_;
  const auto read = [&] {
    VMXReadResult result;
    runAside([&] {
      result = choice ? readVMXData(data, store, ignoreLine, progress, *choice)
                      : readVMXData(data, store, ignoreLine, progress);
    });
    if (result.outcome != VMXReadResult::kRead) return result;
    // The full bar is shown here, on the window's thread, before the sort: a Cancel pressed by then
    // still stops the open.
    if (!reportProgress(1, 1)) return VMXReadResult(VMXReadResult::kCancelled);
    // The store holds all it needs of the bytes: the sort does not hold them too.
    releaseDataBeingRead();
    // The table's first sort is part of the read: a store too large to sort opens nothing, rather
    // than a window whose table cannot show it.
    runAside([&store] { store.ithKey(0); });
    return result;
  };
  VMXReadResult result = read();
  if (result.outcome == VMXReadResult::kNotDecodable && readChoice_) {
    // The set chosen does not decode the bytes: read them with replacements, or not at all.
    if (!result.undecodableAt) {
      showChosenEncodingFailure(this, fromUTF8(readChoice_->encoding));
      if (error) *error = Error::userCancelled();
      return false;
    }
    if (!askToReadWithReplacements(this, fromUTF8(readChoice_->encoding), *result.undecodableAt)) {
      if (error) *error = Error::userCancelled();
      return false;
    }
    readChoice_->replaceUndecodable = true;
    choice = readChoice_;
    result = read();
  }
  if (result.outcome == VMXReadResult::kRead) {
    auto reading = std::make_shared<const VMXReadResult>(std::move(result));
    if (!reverting_) {
      vmxKeyValues_ = std::move(store);
      readEncoding_ = std::move(reading);
      // The problems of a large file take seconds to find: they are found here, aside while the
      // panel shows, rather than on the window's thread once the window is made. Should memory run
      // out here, the window looks again, as it would have.
      try {
        runAside([this] { problems_.find(); });
        problemsFound_ = true;
      } catch (const std::bad_alloc&) {
        problemsFound_ = false;
      }
      return true;
    }
    // A revert: one step from the entries as they are to the file's, which undo can take back, after
    // which the entries are the saved state. The step brings back the reading with its entries: its
    // note is made before the step, and taken by the step's listener as the step applies.
    const ReadingsOfStep readings{readEncoding_, std::move(reading)};
    std::map<std::uint64_t, ReadingsOfStep> made;
    auto note = made.extract(made.emplace(0, readings).first);
    const TextView name = readingAgain_ == ReadingAgain::kReopen ? u"Reopen"
                          : isReloading()                        ? u"Reload"
                                                                 : u"Revert";
    readingOfPush_ = &note.mapped();
    struct Done {
      const ReadingsOfStep*& pushing;
      ~Done() { pushing = nullptr; }
    } done{readingOfPush_};
    if (commitChanges(name, entryDifference(vmxKeyValues_, store), Shows::kBoth, /*markedSaved=*/true)) {
      note.key() = history_.stepToUndo()->serial();
      readingsOfSteps_.insert(std::move(note));  // a node made already: no memory taken
    } else {
      readEncoding_ = readings.after;  // the entries were the file's already
    }
    if (entries_.keyOfSelectedRow()) clickTableAction(nullptr);  // its value may have changed
    return true;
  }
  if (result.outcome == VMXReadResult::kOutOfMemory) {
    if (error) *error = Error::outOfMemory();
    return false;
  }
  showReadFailure(this, result);
  // The user has been told; the platform adds no message of its own for this error.
  if (error) *error = Error::userCancelled();
  return false;
}

bool VMXEditor::revertToContentsOfFile(const std::string& path, const std::string& typeName, Error* error) {
  // Entries read in a set the user chose are read again in that set, asked again about what it does
  // not decode; a Reopen reads in the set it chose.
  const bool reopening = readingAgain_ == ReadingAgain::kReopen;
  if (!reopening) {
    readChoice_.reset();
    if (readEncoding_->chosen) readChoice_ = EncodingChoice{readEncoding_->encoding};
  }
  reverting_ = true;
  struct Done {
    VMXEditor& editor;
    ~Done() {
      editor.reverting_ = false;
      editor.readChoice_.reset();
    }
  } done{*this};
  return Document::revertToContentsOfFile(path, typeName, error);
}

void VMXEditor::reopenWithEncoding(const UserInterfaceItem& item) {
  const std::string& encoding = item.representedObject();
  if (!isChoosableEncoding(encoding)) return;  // the menu offers only the sets this system has
  if (isDocumentEdited() && !askToReopenWithEncoding(this, fromUTF8(encoding))) return;
  readChoice_ = EncodingChoice{encoding};
  readingAgain_ = ReadingAgain::kReopen;
  struct Done {
    ReadingAgain& again;
    ~Done() { again = ReadingAgain::kRevert; }
  } done{readingAgain_};
  readFileAgain(u"reopen", "reopened");
}

void VMXEditor::didSaveToFile(const std::string&) {
  // Saved in another folder, the file's relative names name the files of that folder.
  problems_.lookAgainWhenMoved();
  readEncoding_ = std::make_shared<const VMXReadResult>(VMXReadResult::kRead, "UTF-8");
  // The readings of earlier steps are of a file that is no more; their steps still undo the entries.
  readingsOfSteps_.clear();
}

namespace {

// How the file was read, when the status line says so: for any set but UTF-8 as declared. Why the
// file's last declaration was not followed, when it was not: "Read as Shift_JIS (an earlier .encoding
// of the file: its last, windows-1253, does not decode its bytes)"; what of the bytes did not decode:
// "Read as UTF-16LE (2 units that do not decode are shown as \uFFFD)"; where bytes read as Mac OS Roman
// stopped being UTF-8: "Read as Mac OS Roman; not UTF-8 at line 40, byte 0xE2".
Text readingNote(const VMXReadResult& read) {
  const bool utf8 = read.encoding == "UTF-8";
  if (utf8 && read.unfollowedReason == VMXReadResult::kFollowed && !read.chosen) return {};
  Text why;
  if (read.chosen) {
    why = u", as chosen";
    // UTF-8 reads each byte that begins no character as one U+FFFD; another set, each sequence.
    const bool one = read.replaced == 1;
    const TextView what =
        utf8 ? (one ? u" byte that does not decode is" : u" bytes that do not decode are")
             : (one ? u" byte sequence that does not decode is" : u" byte sequences that do not decode are");
    if (read.replaced > 0) why += u" (" + groupedDigits(read.replaced) + Text(what) + u" shown as \uFFFD)";
  } else if (read.unfollowedReason != VMXReadResult::kFollowed) {
    const Text misfit = read.unfollowedReason == VMXReadResult::kUnknownSet
                            ? u" names no character set known here"
                        : read.unfollowedReason == VMXReadResult::kBytesAreUTF8
                            ? u" is not followed, as its bytes are valid UTF-8"
                            : u" does not decode its bytes";
    const bool byAnEarlier = !utf8 && read.encoding != kMacOSRoman;
    why = (byAnEarlier ? Text(u" (an earlier .encoding of the file: its last, ")
                       : Text(u" (the file's .encoding, ")) +
          fromUTF8(read.unfollowed) + u"," + misfit + u")";
  } else if (read.otherAsUTF8) {
    // What the machine reads: bytes that are valid UTF-8 too are read in the set they declare.
    why = u", as its .encoding says; as UTF-8 it would read differently";
  } else if (read.replaced > 0) {
    why = u" (" + groupedDigits(read.replaced) +
          (read.replaced == 1 ? u" unit that does not decode is" : u" units that do not decode are") +
          u" shown as \uFFFD)";
  }
  if (read.undecodableAt && !read.chosen) why += u"; not UTF-8 at " + bytePlaceText(*read.undecodableAt);
  // A file read as UTF-8 is written in the form it was read in; only its declaration may change.
  return u"Read as " + fromUTF8(read.encoding) + why + (utf8 ? u"" : u"; saving writes UTF-8");
}

// What a save will not keep of the file as read: "5 comment lines and 30 lines that are not settings
// are not kept when you save", and the settings that a later line of their key sets again. Empty
// when it keeps every line.
Text linesNotKeptNote(const VMXReadResult& read) {
  const auto counted = [](std::size_t n, TextView one, TextView many) {
    return groupedDigits(n) + Text(n == 1 ? one : many);
  };
  std::vector<Text> parts;
  if (read.commentLines > 0) parts.push_back(counted(read.commentLines, u" comment line", u" comment lines"));
  if (read.ignoredLines > 0)
    parts.push_back(
        counted(read.ignoredLines, u" line that is not a setting", u" lines that are not settings"));
  if (read.overriddenLines > 0)
    parts.push_back(counted(read.overriddenLines, u" setting that a later line of its key sets again",
                            u" settings that a later line of their key sets again"));
  if (parts.empty()) return {};
  Text note;
  for (std::size_t i = 0; i < parts.size(); ++i)
    note += (i == 0 ? u"" : i + 1 == parts.size() ? u" and " : u", ") + parts[i];
  const bool one = read.commentLines + read.ignoredLines + read.overriddenLines == 1;
  return note + (one ? u" is not kept when you save" : u" are not kept when you save");
}

}  // namespace

void VMXEditor::noteKeysReadAsOne(const EntryStep* step, ChangeSide side) {
  // A new store, or a step of keys that are many and a good part of the store, is looked at whole:
  // one pass over the sorted keys, rather than a search for each key.
  constexpr std::size_t kFewKeys = 64;
  if (!step || (step->changes.size() > kFewKeys && step->changes.size() > vmxKeyValues_.count() / 8)) {
    keysReadAsOne_ = firstKeysReadAsOne(vmxKeyValues_);
    return;
  }
  EntryIndex hint = 0;  // a step's keys are mostly in the store's order: each sought from the last
  const auto seek = [&](const EntryChangeView& change) {
    if (!(side == ChangeSide::kAfter ? change.after : change.before)) return false;
    std::optional<Text> other = keyReadAsOneWith(vmxKeyValues_, change.key, hint);
    if (other) keysReadAsOne_.emplace(change.key, std::move(*other));
    return other.has_value();
  };
  // The problems' search of the step's keys (problems_.entriesChanged, just before) names those that
  // stand beside others like them: only those can be read as one with another.
  if (const std::vector<std::size_t>* candidates = problems_.changesWithKeysLike()) {
    for (const std::size_t i : *candidates)
      if (i < step->changes.size() && seek(step->changes[i])) return;
  } else {
    for (const EntryChangeView& change : step->changes)
      if (seek(change)) return;
  }
  if (keysReadAsOne_ && (!vmxKeyValues_.objectForKey(keysReadAsOne_->first) ||
                         !vmxKeyValues_.objectForKey(keysReadAsOne_->second)))
    keysReadAsOne_ = firstKeysReadAsOne(vmxKeyValues_);
}

namespace {

// Why the user may not write the file, in a plain sentence that also says what Save does then; empty
// when the user may. `refusal` is the error a write would fail with (Document::fileWriteRefusal).
Text readOnlyNote(int refusal, bool folderWritable) {
  constexpr TextView kSaveAsks = u" Save asks where to save it instead.";
  switch (refusal) {
    case 0:
      return {};
    case EROFS:
      return Text(u"Read-only: the disk that holds the file lets nothing be written to it.") +
             Text(kSaveAsks);
    case EPERM:
      return Text(u"Read-only: the file is marked so that no one may change it.") + Text(kSaveAsks);
    default:
      return Text(folderWritable ? u"Read-only: the file\u2019s permissions do not let you change it."
                                 : u"Read-only: neither the file nor its folder lets you change it.") +
             Text(kSaveAsks);
  }
}

}  // namespace

void VMXEditor::showStatus(WindowController& windowController) {
  Text status = fileOnDisk() != FileOnDisk::kAsRead ? u"Changed on disk"
                : isDocumentEdited()                ? u"Edited"
                                                    : u"Saved";
  Text problemsNote;
  if (const std::size_t problems = problems_.count(); problems > 0)
    problemsNote = groupedDigits(problems) + (problems == 1 ? u" problem" : u" problems");
  const Text readOnly =
      readOnlyNote(fileWriteRefusal(), fileSystem().faccessat(folderOfPath(fileName()), W_OK) == 0);
  Text keysNote;
  if (keysReadAsOne_)
    keysNote = keysReadAsOne_->first + u" and " + keysReadAsOne_->second +
               u" both stand; the hypervisor reads them as one setting";
  // The first note follows the state; each other has a line of its own, so that none is cut off.
  bool first = true;
  for (const Text& note :
       {readOnly, problemsNote, readingNote(*readEncoding_), linesNotKeptNote(*readEncoding_), keysNote}) {
    if (note.empty()) continue;
    status += (first ? u" \u2014 " : u"\n") + note;
    first = false;
  }
  windowController.setStatusText(status);
}

void VMXEditor::documentStateDidChange() {
  if (WindowController* controller = windowController(); controller && editTable) showStatus(*controller);
}

void VMXEditor::didLookAtFile(FileOnDisk found, const DiskState& seen) {
  bars_.fileWasSeen(messageBars, fileName(), found, seen, isDocumentEdited());
  lookForRunningMachine();
}

void VMXEditor::keepDocumentVersion(Control*) { bars_.keepVersion(messageBars); }

namespace {

// Whether the virtual machine of the file at `path` seems to run: it holds a lock folder beside the
// file, NAME.lck; through a symbolic link, beside the link or the file it leads to. Looked at through
// `fileSystem`, the document's.
bool machineRunsBeside(const std::string& path, FileSystem& fileSystem) {
  const auto lockFolderAt = [&fileSystem](const std::string& file) {
    struct stat info {};
    return fileSystem.stat(file + ".lck", &info) == 0 && S_ISDIR(info.st_mode);
  };
  if (lockFolderAt(path)) return true;
  const std::string target = canonicalPath(path, fileSystem);
  return target != path && lockFolderAt(target);
}

}  // namespace

void VMXEditor::lookForRunningMachine() {
  const bool running = machineRunsBeside(fileName(), fileSystem());
  if (running != machineRunning_) savingWhileRunningAgreed_ = false;
  machineRunning_ = running;
  bars_.machineWasSeen(messageBars, fileName(), running);
}

bool VMXEditor::shouldSaveToFile(const std::string& path) {
  // Save As over the file of another machine that runs asks each time.
  if (path != fileName()) return !machineRunsBeside(path, fileSystem()) || askToSaveWhileRunning(path);
  lookForRunningMachine();  // the lock may have come since the last look
  if (!machineRunning_ || savingWhileRunningAgreed_) return true;
  if (!askToSaveWhileRunning(path)) return false;
  savingWhileRunningAgreed_ = true;
  return true;
}

bool VMXEditor::askToSaveWhileRunning(const std::string& path) {
  std::unique_ptr<Alert> alert = Alert::alertWithMessageText(
      u"Save " + quotedFileName(path) + u" while its virtual machine seems to be running?", u"&Save anyway",
      u"&Cancel", TextView(),
      u"When the virtual machine stops, it may write its own settings over the file, and the changes "
      u"saved now would be lost. Stop the machine first to keep them.");
  // Saving over a running machine's file is a choice to make on purpose: Return cancels.
  alert->setReturnKeyButton(NSAlertAlternateReturn);
  alert->setDocument(this);
  return alert->runModal() == NSAlertDefaultReturn;
}

std::uint64_t VMXEditor::largestFileSize(const std::string&) const { return largestVMXDataSize(); }

// Opening holds the file's bytes, the text decoded from them and the store filled from it, then sorts
// the keys for the table. Measured by bench/memory_need_bench, peak bytes for each byte of the file:
// 1,000,000 short settings (37 MB) 5.9 of heap, 5.6 resident; 2,000 values of 25,000 characters (50 MB)
// 3.0 and 3.0; 50 MB of comments 3.0 and 1.0. The largest with a margin for the allocator's
// overhead and the window.
constexpr std::uint64_t kOpeningMemoryPerFileByte = 7;

bool VMXEditor::canOpenWithMemory(std::uint64_t size, std::uint64_t available, const std::string&,
                                  Error* error) const {
  const std::uint64_t needed =
      size > UINT64_MAX / kOpeningMemoryPerFileByte ? UINT64_MAX : size * kOpeningMemoryPerFileByte;
  if (needed <= available) return true;
  if (error) {
    *error = Error::outOfMemory();
    // The need rounded up and what is available rounded down: never shown as fitting.
    error->description = "Reading it needs about " + byteCountText(needed, Rounding::kUp) + "; " +
                         byteCountText(available, Rounding::kDown) + " " + (available == 1 ? "is" : "are") +
                         " available.";
  }
  return false;
}

Document::SaveProgressShares VMXEditor::saveProgressShares(const std::string&) const {
  return {.makingBytes = 1, .writing = 3};
}

void VMXEditor::refuseTooBigFile(std::uint64_t, const std::string&, Error* error) {
  showReadFailure(this, {VMXReadResult::kTooBig});
  if (error) *error = Error::userCancelled();
}

void VMXEditor::preconfigChangeSettings(Control*) {
  PresetPositions positions{};
  for (std::size_t i = 0; i < presetPopUps.size(); ++i) positions[i] = presetPopUps[i]->indexOfSelectedItem();
  // The presets written to a store of the keys they may write, as they stand: the step sets each of
  // those keys to its value there.
  std::vector<Text> keys;
  for (const Preset& preset : kPresets) keys.emplace_back(preset.key);
  keys.emplace_back(kVNCPortKey);
  keys.emplace_back(kVNCPasswordKey);
  KeyValueStore written;
  for (const Text& key : keys)
    if (const TextView* value = vmxKeyValues_.objectForKey(key)) written.setObject(*value, key);
  applyPresetPositions(written, positions);
  std::vector<EntryChange> changes;
  for (const Text& key : keys) {
    const TextView* value = written.objectForKey(key);
    changes.push_back({key, std::nullopt, value ? ChangedValue(Text(*value)) : ChangedValue()});
  }
  commitChanges(u"Preset", std::move(changes), Shows::kPopUps);
}

std::vector<Text> VMXEditor::keyCompletions(TextView typed) const {
  std::vector<Text> found;
  if (typed.empty()) return found;
  const auto take = [&](TextView key) {
    if (key == typed) return;
    for (const Text& shown : found)
      if (equalIgnoringASCIICase(shown, key)) return;
    found.emplace_back(key);
  };
  // The file's keys that begin so stand together in its caseless order, from where the typed text
  // would stand, less those equal to it but for letter case, which may come just before.
  EntryIndex at = vmxKeyValues_.positionForKey(typed);
  while (at > 0 && beginsWithIgnoringASCIICase(*vmxKeyValues_.ithKey(at - 1), typed)) --at;
  for (const TextView* key = vmxKeyValues_.ithKey(at);
       key && beginsWithIgnoringASCIICase(*key, typed) && found.size() < kMostCompletions;
       key = vmxKeyValues_.ithKey(++at))
    take(*key);
  // Asked for more than are shown, as some of them may be the file's keys already.
  for (const Text& key : SettingsCatalogue::builtIn().completionsOf(typed, 2 * kMostCompletions)) {
    if (found.size() >= kMostCompletions) break;
    take(key);
  }
  return found;
}

std::vector<Text> VMXEditor::valueCompletions(TextView typed) const {
  std::vector<Text> found;
  const CatalogueSetting* setting = SettingsCatalogue::builtIn().settingOf(editNewKey->stringValue());
  if (!setting) return found;
  std::vector<Text> values = setting->choices;
  if (setting->kind == SettingKind::kBoolean) values = {u"TRUE", u"FALSE"};
  // The typed text, with or without its opening quotation mark, begins the value.
  const TextView begun = typed.starts_with(u'"') ? typed.substr(1) : typed;
  for (const Text& value : values) {
    const Text quoted = u"\"" + value + u"\"";
    if (quoted != typed && beginsWithIgnoringASCIICase(value, begun)) found.push_back(quoted);
  }
  return found;
}

void VMXEditor::showKeyMeaning() {
  const Text& key = editNewKey->stringValue();
  const CatalogueSetting* setting = key.empty() ? nullptr : SettingsCatalogue::builtIn().settingOf(key);
  editNewKeyMeaning->setStringValue(setting ? describeSetting(key, *setting) : Text());
  editNewKeyMeaning->setHidden(!setting);
}

void VMXEditor::goToProblemEntry(Control*) {
  const Text* problemKey = problems_.keyOfSelectedProblem();
  if (!problemKey) return;
  const Text key = *problemKey;
  constexpr int kEntriesTab = 0;
  tabView->selectTabViewItemAtIndex(kEntriesTab);
  if (!entries_.rowOfKey(key)) {
    entryFilter->setStringValue(u"");
    filterEntries(nullptr);
  }
  selectChangedEntries({key});
  editTable->takeKeyboardFocus();
}

void VMXEditor::tabViewDidSelectTabViewItem(TabView&, int) {
  preconfigReadSettings();
  reloadTableKeepingSelection();
}

bool VMXEditor::prepareSavePanel(SavePanel& savePanel) {
  savePanel.setTreatsFilePackagesAsDirectories(true);
  return true;
}

}  // namespace trellwick
