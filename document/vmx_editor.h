#pragma once

// The document class of vmx files. The platform makes one VMXEditor for each file that the user
// opens and gives it one window, loaded from the window resource "VMXEditor". The document owns the
// file's settings (vmxKeyValues), wires the window's table and tab view to itself once it has loaded,
// keeps the preset pop-ups and the entry table in step with the store at every switch of tabs, and
// marks itself edited once for each change the user makes. There is no undo.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "model/key_value_store.h"
#include "platform/appkit/document.h"
#include "platform/appkit/pop_up_button.h"
#include "platform/appkit/tab_view.h"
#include "platform/appkit/table_view.h"
#include "platform/appkit/text_field.h"
#include "presets/preset_settings.h"

namespace trellwick {

class VMXEditor : public Document, public TableViewDataSource, public TabViewDelegate {
 public:
  // The settings of this document, as read from its file and changed since.
  KeyValueStore vmxKeyValues;

  // Outlets: the window's controls by objectName, null until the window has loaded. The window owns them.
  TabView* tabView = nullptr;
  TextField* editNewKey = nullptr;
  TextField* editNewValue = nullptr;
  TableView* editTable = nullptr;
  // The preset pop-ups, one for each row of kPresets and in its order, bound by the row's outlet name.
  std::array<PopUpButton*, kPresets.size()> presetPopUps{};

  // Declares the outlets and registers the actions.
  VMXEditor();

  // "VMXEditor".
  std::string windowNibName() const override;

  // The key at `position` of the store's sorted key order; null outside 0 to count - 1.
  const TextView* ithKey(std::int64_t position) const;

  // Selects on each preset pop-up the position that the store reads as.
  void preconfigReadSettings();

  // The table's action: shows the selected entry in the key and value fields, or empties both when no
  // row (below the table's row count) is selected.
  void clickTableAction(Control* sender);

  // Wiring, in this order: the base's, the table's data source, a reload, the tab view's delegate,
  // the table's action "clickTableAction:", the pop-ups from the store.
  // A file read as another set than UTF-8 says so in the window's status line.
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

  // The data source of editTable: one row per entry in sorted key order, columns "Key" and "Value".
  // Any other table gets no rows and no cells.
  int numberOfRowsInTableView(TableView& tableView) override;
  std::optional<Text> tableView(TableView& tableView, TableColumn& column, int row) override;

  // The add control's action: sets the typed value (`""` when empty) for the typed key, exactly as
  // typed, reloads the table and marks the document edited. An empty key, or a key or value that the
  // file cannot carry, is refused with an alert that says why, and nothing changes.
  void editAddNewLine(Control* sender);

  // The delete control's action: removes the entry of the selected row, selects the row before it
  // when it was the last (none when it was the only one), reloads, shows the selected entry in the
  // fields and marks the document edited. Without a selected row nothing happens.
  void editDeleteSelectedLine(Control* sender);

  // The action of every preset pop-up: applies the selected items of all nine to the store, marking
  // the document edited once for each setting written. The table shows the change at the next switch
  // of tabs.
  void preconfigChangeSettings(Control* sender);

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

  std::optional<Text> selectedKey_;
  bool selectionNoted_ = false;
  // What the file's bytes were read as (VMXReadResult::encoding).
  std::string readEncoding_;
};

}  // namespace trellwick
