#pragma once

// A small document class for the platform's tests: its file is lines of "key=value"; the window
// resource TestDocument.ui has a place for bars, a table, a key field, an Add button and a pop-up.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/appkit/application.h"
#include "platform/appkit/button.h"
#include "platform/appkit/control.h"
#include "platform/appkit/document.h"
#include "platform/appkit/error.h"
#include "platform/appkit/message_bar_stack.h"
#include "platform/appkit/pop_up_button.h"
#include "platform/appkit/tab_view.h"
#include "platform/appkit/table_view.h"
#include "platform/appkit/text_field.h"
#include "platform/foundation/text.h"

namespace trellwick {

class TestDocument : public Document, public TableViewDataSource, public TabViewDelegate {
 public:
  TestDocument();

  bool readFromData(std::string_view data, const std::string& typeName, Error* error) override;
  std::uint64_t largestFileSize(const std::string&) const override { return largestSize; }
  std::optional<std::string> dataOfType(const std::string& typeName, Error* error) override;
  std::string windowNibName() const override { return nibName; }
  void windowControllerDidLoadNib(WindowController& windowController) override;
  bool prepareSavePanel(SavePanel& savePanel) override;

  int numberOfRowsInTableView(TableView& tableView) override;
  std::optional<TextView> tableView(TableView& tableView, TableColumn& column, int row) override;
  void tabViewDidSelectTabViewItem(TabView& tabView, int itemIndex) override;

  void tableClicked(Control* sender);
  void addRow(Control* sender);
  void popUpPicked(Control* sender);

  // What the tests look at.
  std::vector<std::pair<Text, Text>> rows;
  std::vector<std::string> actionsReceived;
  std::vector<int> rowsAsked;  // every row the table asked a cell of
  std::vector<int> tabsSelected;
  int savePanelsPrepared = 0;
  bool failReadWithCancel = false;  // readFromData fails with the user-cancelled error
  bool failRead = false;            // readFromData fails with an error to show
  bool runOutOfMemory = false;      // readFromData throws std::bad_alloc
  std::uint64_t largestSize = std::numeric_limits<std::uint64_t>::max();  // largestFileSize
  std::string nibName = "TestDocument";  // windowNibName: a test may name a resource on disk

  TabView* tabView = nullptr;
  TableView* table = nullptr;
  TextField* keyField = nullptr;
  Button* addButton = nullptr;
  PopUpButton* popUp = nullptr;
  MessageBarStack* messageBars = nullptr;
};

// An application delegate that records what it was asked and declines untitled documents.
class TestAppDelegate : public ApplicationDelegate {
 public:
  void applicationWillFinishLaunching() override;
  bool applicationShouldOpenUntitledFile(Application& application) override;
  static inline int willFinishLaunchingCalls = 0;
  static inline int untitledQuestions = 0;
};

}  // namespace trellwick
