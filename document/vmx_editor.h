#pragma once

// The document class of vmx files. The platform makes one VMXEditor for each file that the user
// opens and gives it one window, loaded from the window resource "VMXEditor". The document owns the
// file's settings (vmxKeyValues), wires the window's table and tab view to itself once it has loaded,
// keeps the preset pop-ups and the entry table in step with the store at every switch of tabs, and
// marks itself edited once for each change the user makes. There is no undo.
//
// The filter field above the table narrows its rows to the entries whose key or value contains the
// filter's text, ignoring letter case, still in sorted key order. Every row names its entry through
// the filter (keyOfRow): clicks, Delete and the kept selection act on the entries shown. With the
// field empty, row i is the store's position i.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "model/entry_filter.h"
#include "model/key_value_store.h"
#include "platform/appkit/document.h"
#include "platform/appkit/label.h"
#include "platform/appkit/pop_up_button.h"
#include "platform/appkit/search_field.h"
#include "platform/appkit/tab_view.h"
#include "platform/appkit/table_view.h"
#include "platform/appkit/text_field.h"
#include "presets/preset_settings.h"

namespace trellwick {

// The table numbers its rows as the store numbers its positions, so that a row is an index of an
// entry as it stands.
static_assert(std::is_same_v<EntryIndex, decltype(std::declval<TableView&>().selectedRow())>);

class VMXEditor : public Document, public TableViewDataSource, public TabViewDelegate {
 public:
  // The settings of this document, as read from its file and changed since.
  KeyValueStore vmxKeyValues;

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

  // Declares the outlets and registers the actions.
  VMXEditor();

  // "VMXEditor".
  std::string windowNibName() const override;

  // The key at `position` of the store's sorted key order; null outside 0 to count - 1.
  const TextView* ithKey(EntryIndex position) const;

  // The key of the entry that the table's `row` shows, as of the table's last reload; null outside
  // its rows. Without a filter, ithKey(row).
  const TextView* keyOfRow(EntryIndex row) const;
  // The row of the table that shows the entry of `key`; nothing when it is absent or filtered out.
  std::optional<EntryIndex> rowOfKey(TextView key) const;

  // Selects on each preset pop-up the position that the store reads as.
  void preconfigReadSettings();

  // The table's action: shows the selected row's entry in the key and value fields, or empties both
  // when no row (below the table's row count) is selected.
  void clickTableAction(Control* sender);

  // Wiring, in this order: the base's, the table's data source, the Key column fitted to its keys up
  // to 40 % of the table's width, a reload, the tab view's delegate, the table's action
  // "clickTableAction:", the pop-ups from the store. A file read as another set than UTF-8 says so in
  // the window's status line.
  void windowControllerDidLoadNib(WindowController& windowController) override;

  // The store as the vmx text: the header, then every entry in sorted key order, in UTF-8. Never fails.
  // A file whose `.encoding` names another set gets `.encoding = "UTF-8"` first, as one change, unless
  // its text is all ASCII.
  std::optional<std::string> dataOfType(const std::string& typeName, Error* error) override;

  // Reads the file's bytes into a new store, asking the user about unrecognized lines, and takes it
  // when the read succeeds. A failure has shown its alert already, leaves the document as it was and
  // gives the user-cancelled error.
  bool readFromData(std::string_view data, const std::string& typeName, Error* error) override;

  // A file of more than largestVMXDataSize() bytes is too big whatever it holds.
  std::uint64_t largestFileSize(const std::string& typeName) const override;
  // Shows the reader's "File too big" alert and gives the user-cancelled error.
  void refuseTooBigFile(std::uint64_t size, const std::string& typeName, Error* error) override;

  // The data source of editTable: one row per entry that the filter field's text lets through (every
  // entry when it is empty), in sorted key order, columns "Key" and "Value". The rows are found again
  // at each reload. Any other table gets no rows and no cells.
  EntryIndex numberOfRowsInTableView(TableView& tableView) override;
  std::optional<Text> tableView(TableView& tableView, TableColumn& column, EntryIndex row) override;

  // The action of the add control and of Return in the key and value fields: sets the typed value
  // (`""` when empty) for the typed key, exactly as typed, reloads the table, scrolls the entry's row
  // into view unless the filter hides it, and marks the document edited. An empty key, or a key or
  // value that the file cannot carry, is refused with an alert that says why, and nothing changes.
  void editAddNewLine(Control* sender);

  // The delete control's action: removes the entry of the selected row, selects the row before it
  // when it was the last (none when it was the only one), reloads, shows the selected entry in the
  // fields and marks the document edited. Without a selected row nothing happens. The rows are the
  // ones shown, the filter's.
  void editDeleteSelectedLine(Control* sender);

  // The action of every preset pop-up: applies the selected items of all nine to the store, marking
  // the document edited once for each setting written. The table shows the change at the next switch
  // of tabs.
  void preconfigChangeSettings(Control* sender);

  // The filter field's action, at each change of its text: reloads the table with the entries that
  // the text lets through, the selection staying on its entry while that is shown.
  void filterEntries(Control* sender);

  // Each switch of tabs sets the pop-ups from the store, then reloads the table.
  void tabViewDidSelectTabViewItem(TabView& changedTabView, int itemIndex) override;

  // The save panel may browse inside file packages; saving goes on.
  bool prepareSavePanel(SavePanel& savePanel) override;

 private:
  // A reload keeps the selection on the entry the user selected, by its key, where the row index
  // alone would point at another entry once the store has gained one that sorts before it. The key
  // is noted before the store first changes after a reload, since until the next reload the table
  // shows the store as it was.
  void noteSelectedEntry();
  void reloadTableKeepingSelectedEntry();
  // Reloads the table and says under the filter field how many of the entries it shows.
  void reloadTable();

  std::optional<Text> selectedKey_;
  bool selectionNoted_ = false;
  EntryFilter filter_;  // the rows of the table's last reload
  // What the file's bytes were read as (VMXReadResult::encoding).
  std::string readEncoding_;
};

}  // namespace trellwick
