#pragma once

// The document class of vmx files. The platform makes one VMXEditor for each file that the user
// opens and gives it one window, loaded from the window resource "VMXEditor". The document owns the
// file's settings (vmxKeyValues), wires the window's table (through its EntryTable) and tab view once
// it has loaded, and keeps the preset pop-ups and the entry table in step with the store.
//
// The filter field above the table narrows its rows to the entries whose key or value contains the
// filter's text, ignoring letter case, still in sorted key order. Every row names its entry through
// the filter (keyOfRow): clicks, Delete and the kept selection act on the entries shown. With the
// field empty, row i is the store's position i.
//
// What Delete removes is what the user sees: the key and value fields follow the table's selection
// however it moves (a click, the keyboard, a reload that keeps it on its entries, a filter that
// hides it and so clears it and the fields), and Add or Replace selects the row of the entry it set.
//
// Every change to the entries (Add or Replace, Delete, Cut, Paste, a preset pick, Undo, Redo, a
// revert or reload, the declaration a save sets) takes one path: the step is prepared (the values
// before noted, the changes that change nothing left out, room made; this may run out of memory and
// then changes nothing), applied to the store and recorded in the history as a whole or not at all,
// and then told: the table, the pop-ups and the title show it (entriesDidChange). Undo takes a step
// back exactly, keys' letter case included, and Redo does it again. Whether the document is edited is
// the history's to say: whether any entry differs from the file as last read or saved, so that a
// change that changes nothing, or a preset moved away and back, leaves the document clean.
//
// The file on disk: after each look at it, the bars above the tabs show what the look found, as
// DocumentBars decides (another program's change, the file gone, the machine running). The running
// machine: while a lock folder stands beside the file (NAME.lck beside NAME, which the virtual machine
// holds while it runs), a bar says that the machine seems to be running and may write its own settings
// over the file when it stops, and the first save to the file while it shows asks first.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "document/document_bars.h"
#include "document/entry_table.h"
#include "document/problem_table.h"
#include "model/entry_change.h"
#include "model/entry_filter.h"
#include "model/entry_history.h"
#include "model/key_value_store.h"
#include "model/vmx_format.h"
#include "platform/appkit/control.h"
#include "platform/appkit/document.h"
#include "platform/appkit/error.h"
#include "platform/appkit/label.h"
#include "platform/appkit/message_bar_stack.h"
#include "platform/appkit/pop_up_button.h"
#include "platform/appkit/responder.h"
#include "platform/appkit/search_field.h"
#include "platform/appkit/tab_view.h"
#include "platform/appkit/table_view.h"
#include "platform/appkit/text_field.h"
#include "platform/foundation/file_path.h"
#include "platform/foundation/text.h"
#include "presets/preset_settings.h"

namespace trellwick {

// The table numbers its rows as the store numbers its positions, so that a row is an index of an
// entry as it stands.
static_assert(std::is_same_v<EntryIndex, decltype(std::declval<TableView&>().selectedRow())>);

class VMXEditor : public Document, public TabViewDelegate {
 public:
  // The settings of this document, as read from its file and changed since; changed only through the
  // history's steps.
  const KeyValueStore& vmxKeyValues() const { return vmxKeyValues_; }

  // Outlets: the window's controls by objectName, null until the window has loaded. The window owns them.
  TabView* tabView = nullptr;
  TextField* editNewKey = nullptr;
  TextField* editNewValue = nullptr;
  TableView* editTable = nullptr;
  SearchField* entryFilter = nullptr;
  // The line under the filter field: how many entries are shown of how many, hidden without a filter.
  Label* entryFilterCount = nullptr;
  // The preset pop-ups, one for each row of kPresets and in its order, bound by the row's outlet name.
  std::array<PopUpButton*, kPresets.size()> presetPopUps{};
  // The bars above the tabs.
  MessageBarStack* messageBars = nullptr;
  // The Problems tab: its table, and the line that stands for it when there are none.
  TableView* problemTable = nullptr;
  Label* noProblems = nullptr;
  // The line under the fields that tells what the key in the Key field means and takes.
  Label* editNewKeyMeaning = nullptr;

  // Declares the outlets and registers the actions.
  VMXEditor();

  // "VMXEditor".
  std::string windowNibName() const override;

  // The key at `position` of the store's sorted key order; null outside 0 to count - 1.
  const TextView* ithKey(EntryIndex position) const;

  // The entry table: the data source of editTable, its filter and its selection (EntryTable).
  EntryTable& entryTable() { return entries_; }
  // The key of the entry that the table's `row` shows; null outside its rows. Without a filter,
  // ithKey(row).
  const TextView* keyOfRow(EntryIndex row) const { return entries_.keyOfRow(row); }
  // The row of the table that shows the entry of `key`; nothing when it is absent or filtered out.
  std::optional<EntryIndex> rowOfKey(TextView key) const { return entries_.rowOfKey(key); }

  // Selects on each preset pop-up the position that the store reads as.
  void preconfigReadSettings();

  // The keys of the selected rows, in the table's order: the entries that the user selected, also
  // while the table has yet to show a change a preset made.
  std::vector<Text> selectedKeys() const { return entries_.selectedKeys(); }

  // The table's action, at every click and every move of the selection by the keyboard: shows the
  // selected row's entry in the key and value fields, or empties both when no row (below the
  // table's row count) is selected.
  void clickTableAction(Control* sender);

  // Wiring, in this order: the base's, the table's data source, the Key column fitted to its keys up
  // to 40 % of the table's width, a reload, the tab view's delegate, the table's action
  // "clickTableAction:", the pop-ups from the store, the fields' completion and the line under them,
  // the problems found. The status line then tells what the window found of the file (showStatus).
  void windowControllerDidLoadNib(WindowController& windowController) override;

  // Before a save writes: every `.encoding` setting (in any letter case) whose set would not read the
  // written bytes as written is set to "UTF-8", and text beyond ASCII that declares nothing gets
  // `.encoding = "UTF-8"`: a change for each, in one step ("Encoding"). See encodingDeclarationsToSet.
  void prepareToSave(const std::string& typeName) override;
  // The store as the vmx text: the header, then every entry in sorted key order, in UTF-8. Never fails;
  // changes nothing.
  std::optional<std::string> dataOfType(const std::string& typeName, Error* error) override;

  // Reads the file's bytes into a new store, asking the user about unrecognized lines, and takes it
  // when the read succeeds. A failure has shown its alert already, leaves the document as it was and
  // gives the user-cancelled error. A revert (revertToContentsOfFile) takes the new store as one step
  // ("Revert", or "Reload"), whose changes are the difference between the old store and the new, and
  // the table and the pop-ups show it at once.
  bool readFromData(std::string_view data, const std::string& typeName, Error* error) override;

  // Revert to Saved and Reload: the read that follows is a revert, which readFromData makes a step.
  bool revertToContentsOfFile(const std::string& path, const std::string& typeName, Error* error) override;

  // File > Reopen with Encoding, the action "reopenWithEncoding:" of each item of its list, whose
  // represented object names the set (isChoosableEncoding): reads the file again in that set, whatever
  // it declares, as a revert does (one step, "Reopen", which Undo takes back, the reading with it),
  // asking first when the document is edited. When the set does not decode the bytes, the user is
  // told where and may read them with U+FFFD for each sequence it does not decode, or not at all. A
  // save then writes UTF-8 and sets the declaration as always.
  void reopenWithEncoding(const UserInterfaceItem& item);

  // After a save: the file is UTF-8 now, and holds nothing that the save did not keep, so the
  // status line no longer tells how the file was read.
  void didSaveToFile(const std::string& path) override;

  // A file of more than largestVMXDataSize() bytes is too big whatever it holds.
  std::uint64_t largestFileSize(const std::string& typeName) const override;
  // Shows the reader's "File too big" alert and gives the user-cancelled error.
  void refuseTooBigFile(std::uint64_t size, const std::string& typeName, Error* error) override;
  // A file fits when about seven times its size is available (kOpeningMemoryPerFileByte); else it is
  // refused with the error that says how much it needs and how much is available.
  bool canOpenWithMemory(std::uint64_t size, std::uint64_t available, const std::string& typeName,
                         Error* error) const override;
  // A quarter of a save's bar for making the text, the rest for writing it, the slower part.
  SaveProgressShares saveProgressShares(const std::string& typeName) const override;
  // What Paste, Copy, Cut, Delete, Undo and Redo of many entries, and a save, will take of memory
  // (vmx_editor_memory.cpp), so that one that would pass the process's limits is refused up front.
  std::uint64_t memoryNeedOfAction(const std::string& name) const override;
  std::uint64_t memoryNeedOfSaving(const std::string& typeName) const override;

  // The action of the add control and of Return in the key and value fields: sets the typed value
  // (`""` when empty) for the typed key, exactly as typed, as one step ("Add or Replace", none when the
  // entry holds that value already), which the table shows, selects the entry's row and scrolls it into
  // view, the fields showing it as a click would. Selecting it is where this goes past the table's plain
  // contract, which leaves the selection alone: the selection would otherwise stay on an entry the user may
  // no longer see, and Delete would remove that one. When the filter hides the entry no row is selected and
  // the fields keep the typed text. An empty key, or a key or value that the file cannot carry, is refused
  // with an alert that says why, and nothing changes.
  void editAddNewLine(Control* sender);

  // The delete control's action: removes the entry of the selected row (the current one of several)
  // as one step ("Delete"), selects the row before it alone when it was the last (none when it was
  // the only one) or else the row at its index alone, and shows the selected entry in the fields.
  // Without a selected row nothing happens. The rows are the ones
  // shown, the filter's.
  void editDeleteSelectedLine(Control* sender);

  // The action of every preset pop-up: applies the selected items of all nine to the store as one
  // step ("Preset"; none when no setting changes). The table shows the change at the next switch of
  // tabs.
  void preconfigChangeSettings(Control* sender);

  // The one way for other code to change the entries. Applies `changes` (their `after` values) to the
  // store as one undoable step named `actionName` (u"Paste", u"Cut", ...), which the table, the
  // pop-ups and the title show, and selects the rows of `keysToSelect` that are shown (the first of
  // those rows scrolled to), the fields showing the first. Each change's `before` is taken from the
  // store as it stands, so that Undo restores exactly that. Changes that leave every value as it is
  // make no step; the rows of `keysToSelect` are selected all the same.
  void commitEntryEdit(TextView actionName, std::vector<EntryChange> changes,
                       const std::vector<Text>& keysToSelect);

  // Edited while any entry differs from the file as last read or saved (the history's saved state).
  bool isDocumentEdited() const override { return history_.isEdited(); }
  // NSChangeCleared, after a read or a save: the entries as they stand are the saved state. The other
  // changes are the history's to count, which this document does not take from elsewhere.
  void updateChangeCount(ChangeType change, int changes = 1) override;

  // The Edit menu's commands on the document, when no text field has the keyboard focus:

  // "undo:" takes back the last step, "redo:" does again the last step undone. The table and the
  // pop-ups show the result at once; the rows of the entries the step changed are selected (none of
  // those it removed), the first of them scrolled to, and the fields show it as a click would.
  void undo(Control* sender);
  void redo(Control* sender);
  // "delete:" removes the entries of all selected rows as one step ("Delete"); the row at the first
  // of their indexes is selected afterwards, or the last row when that is past the end.
  void deleteSelectedEntries(Control* sender);
  // "selectAll:" selects every row of the table.
  void selectAll(Control* sender);
  // "copy:" puts the entries of the selected rows on the clipboard as plain text, the lines a save
  // writes for them ("key = value" each) in the table's order: a fragment of a vmx file.
  void copy(Control* sender);
  // "cut:" copies, then removes the entries of the selected rows as one step ("Cut"); no row stays
  // selected.
  void cut(Control* sender);
  // "paste:" reads the clipboard's text as the lines of a file are read (blank lines and comments
  // skipped, keys and values trimmed, a later line of a key replacing an earlier one) and sets each
  // entry as Add or Replace does, all of them one step ("Paste"), the pasted entries selected. Lines
  // that are not settings are counted: when there are any, one question names how many and shows the
  // first, and pastes the rest or nothing. A text without a setting pastes nothing and says so.
  void paste(Control* sender);

  // Undo and Redo can act when there is a step to take back or do again, and are titled after it
  // ("Undo Delete"), or plain "Undo" and "Redo"; Delete, Cut, Copy and Select All when the table shows
  // and has rows (selected ones, for Delete, Cut and Copy); Paste when the clipboard holds text; an
  // item of Reopen with Encoding when this system can read its set, marked when it is the set the
  // entries were read in.
  bool validateUserInterfaceItem(UserInterfaceItem& item) override;

  // The filter field's action, at each change of its text: reloads the table with the entries that
  // the text lets through, the selection staying on its entry while that is shown.
  void filterEntries(Control* sender);

  // Each switch of tabs sets the pop-ups from the store, then reloads the table.
  void tabViewDidSelectTabViewItem(TabView& changedTabView, int itemIndex) override;

  // What the Key field offers as the user types: the keys of the catalogue and of the file that begin
  // with the typed text in any letter case, the file's first, each once, the typed key itself left
  // out. At most kMostCompletions of them.
  static constexpr std::size_t kMostCompletions = 12;
  std::vector<Text> keyCompletions(TextView typed) const;
  // What the Value field offers for the key in the Key field: the values the catalogue knows for its
  // setting, with their quotation marks, that begin with the typed text (a quotation mark of its own
  // or none), in any letter case.
  std::vector<Text> valueCompletions(TextView typed) const;

  // The problems of the entries (ProblemTable), found on open and after each step; the status line
  // says how many there are.
  const ProblemTable& problemList() const { return problems_; }
  // The action of the Problems table, at a click on a problem and at Return: the Entries tab with the
  // problem's entry selected and shown in the fields, the filter emptied when it hid the entry.
  void goToProblemEntry(Control* sender);

  // The save panel may browse inside file packages; saving goes on.
  bool prepareSavePanel(SavePanel& savePanel) override;

  // The bars of what the look at the file found (DocumentBars), then a look at its lock folder: while
  // there is one, the bar that the machine seems to be running; it goes when the lock goes.
  void didLookAtFile(FileOnDisk found, const DiskState& seen) override;
  // The action "keepDocumentVersion:" of the bar of another program's change: the bar goes and the
  // entries stay as they are; a save then asks before it replaces the file.
  void keepDocumentVersion(Control* sender);
  // The status line follows the document's state.
  void documentStateDidChange() override;
  // A save to the document's file while the machine seems to be running asks first, "Save anyway" or
  // "Cancel", until the user has once answered Save anyway while the bar shows.
  bool shouldSaveToFile(const std::string& path) override;

 private:
  // Reloads the table, the selection kept on the entries selected before the store changed; the
  // fields follow when the entry they showed is out of sight.
  void reloadTableKeepingSelection();

  // What a step shows at once, besides the title: an edit of the table's entries shows in the table,
  // a preset pick in the pop-ups, each showing in the other at the next switch of tabs; every other
  // step (undo, redo, paste, a revert) in both.
  enum class Shows { kTable, kPopUps, kBoth };
  // Prepares and pushes the step of `changes` named `actionName`; false when they change nothing.
  // The selection is noted first, for entriesDidChange to keep it on its entries, unless the caller
  // `selectsAfresh` once the step is pushed.
  bool commitChanges(TextView actionName, std::vector<EntryChange> changes, Shows shows = Shows::kBoth,
                     bool markedSaved = false, bool selectsAfresh = false);
  // The history's listener, after each step applied: the pop-ups or the table from the store, as the
  // step shows (stepShows_), the selection kept on its entries, the title and status following the
  // edited state.
  void entriesDidChange(const EntryStep& step, ChangeSide side);
  Shows stepShows_ = Shows::kBoth;
  // Takes the last step back (kBefore) or does the last step undone again (kAfter), the rows of the
  // entries it leaves selected.
  void undoOrRedo(ChangeSide side);
  // After an undo, redo or commitEntryEdit: the rows of `keys` selected, the fields following.
  void selectChangedEntries(const std::vector<Text>& keys);
  // Removes the entries of `rows` as one step, then selects the row at index `selectAfter` alone, or
  // the last row when that is past the end (none when no row is left).
  void deleteRows(const IndexSet& rows, int selectAfter);

  KeyValueStore vmxKeyValues_;
  EntryHistory history_{vmxKeyValues_};
  EntryTable entries_{vmxKeyValues_};
  ProblemTable problems_{vmxKeyValues_, [this]() -> FileSystem& { return fileSystem(); },
                         [this] { return folderOfPath(fileName()); }};
  bool problemsFound_ = false;  // by the read of a new document, for its window to show
  // What the file's bytes were last read as (VMXReadResult: the set, whether the user chose it, the
  // declaration not followed, the lines a save does not keep), until a save writes it as UTF-8. A
  // step that read the file again (Revert, Reload, Reopen) notes the reading before and after it,
  // which Undo and Redo bring back with its entries, until the next save. Readings are shared, so
  // that a step switches between them without taking memory: out of memory, a step is taken back
  // whole, its reading with it.
  using Reading = std::shared_ptr<const VMXReadResult>;
  struct ReadingsOfStep {
    Reading before;
    Reading after;
  };
  Reading readEncoding_ = std::make_shared<const VMXReadResult>(VMXReadResult::kRead, "UTF-8");
  std::map<std::uint64_t, ReadingsOfStep> readingsOfSteps_;
  // While a read again pushes its step: its readings, which the step's listener takes.
  const ReadingsOfStep* readingOfPush_ = nullptr;
  // The set the next read of the file is in: the one chosen in Reopen with Encoding, for that read,
  // and for a Revert or Reload while the entries are as read in a chosen set.
  std::optional<EncodingChoice> readChoice_;
  // Two keys that the hypervisor reads as one setting (model/keys_read_as_one.h), when the status line tells
  // of a pair: the first found on open, else the one the last step made, until a step leaves it apart.
  std::optional<std::pair<Text, Text>> keysReadAsOne_;
  // After `step` (null: a whole new store) applied on `side`: a pair that its keys make, else the
  // pair told before while it stands, else another of the store's.
  void noteKeysReadAsOne(const EntryStep* step, ChangeSide side);
  // The line under the fields, from the key in the Key field: its meaning and what it takes, when
  // the catalogue knows it (describeSetting); hidden otherwise.
  void showKeyMeaning();
  // The window's status line: what the document is against its file ("Saved", "Edited", or "Changed
  // on disk" while the file is not as last read or saved, deleted included), then the notes that
  // apply, the first after a dash and each other on a line of its own: how the file was read, for any
  // set but UTF-8 as declared; the lines a save will not keep; two keys read as one.
  void showStatus(WindowController& windowController);
  // Whether a lock folder stands beside the file, as last looked at; and whether the user has answered
  // Save anyway since it came.
  void lookForRunningMachine();
  // Asks whether to save to the file at `path` while its machine seems to run; true for Save anyway.
  bool askToSaveWhileRunning(const std::string& path);
  bool reverting_ = false;  // while revertToContentsOfFile reads the file again
  // What a read again is for: Revert to Saved or Reload (Document::isReloading tells them apart),
  // or Reopen with Encoding.
  enum class ReadingAgain { kRevert, kReopen };
  ReadingAgain readingAgain_ = ReadingAgain::kRevert;
  bool machineRunning_ = false;
  bool savingWhileRunningAgreed_ = false;
  DocumentBars bars_;
};

}  // namespace trellwick
