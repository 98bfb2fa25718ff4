#include "tests/appkit/test_document.h"

#include <cstddef>
#include <memory>
#include <new>

#include "platform/appkit/save_panel.h"

namespace trellwick {

TestDocument::TestDocument() {
  bindOutlet("tabView", tabView);
  bindOutlet("table", table);
  bindOutlet("keyField", keyField);
  bindOutlet("addButton", addButton);
  bindOutlet("popUp", popUp);
  bindOutlet("messageBars", messageBars);
  registerAction("tableClicked:", &TestDocument::tableClicked);
  registerAction("addRow:", &TestDocument::addRow);
  registerAction("popUpPicked:", &TestDocument::popUpPicked);
}

bool TestDocument::readFromData(std::string_view data, const std::string&, Error* error) {
  if (failReadWithCancel) {
    if (error) *error = Error::userCancelled();
    return false;
  }
  if (runOutOfMemory) throw std::bad_alloc();
  if (failRead || data.rfind("unreadable", 0) == 0) {
    if (error) *error = Error::withDescription("The test document is unreadable.");
    return false;
  }
  rows.clear();
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string_view line = data.substr(start, end - start);
    std::size_t equals = line.find('=');
    if (equals != std::string::npos)
      rows.emplace_back(fromUTF8(line.substr(0, equals)), fromUTF8(line.substr(equals + 1)));
    start = end + 1;
  }
  return true;
}

std::optional<std::string> TestDocument::dataOfType(const std::string&, Error*) {
  std::string data;
  for (const auto& [key, value] : rows) data += toUTF8(key) + "=" + toUTF8(value) + "\n";
  return data;
}

void TestDocument::windowControllerDidLoadNib(WindowController& windowController) {
  Document::windowControllerDidLoadNib(windowController);
  table->setDataSource(this);
  table->reloadData();
  tabView->setDelegate(this);
}

bool TestDocument::prepareSavePanel(SavePanel& savePanel) {
  ++savePanelsPrepared;
  savePanel.setTreatsFilePackagesAsDirectories(true);
  return true;
}

int TestDocument::numberOfRowsInTableView(TableView&) { return static_cast<int>(rows.size()); }

std::optional<TextView> TestDocument::tableView(TableView&, TableColumn& column, int row) {
  rowsAsked.push_back(row);
  if (row < 0 || row >= static_cast<int>(rows.size())) return std::nullopt;
  if (column.identifier() == "Key") return rows[static_cast<std::size_t>(row)].first;
  if (column.identifier() == "Value") return rows[static_cast<std::size_t>(row)].second;
  return std::nullopt;
}

void TestDocument::tabViewDidSelectTabViewItem(TabView&, int itemIndex) { tabsSelected.push_back(itemIndex); }

void TestDocument::tableClicked(Control*) { actionsReceived.push_back("tableClicked:"); }

void TestDocument::addRow(Control*) {
  actionsReceived.push_back("addRow:");
  rows.emplace_back(keyField->stringValue(), u"\"\"");
  table->reloadData();
  updateChangeCount(NSChangeDone);
}

void TestDocument::popUpPicked(Control*) { actionsReceived.push_back("popUpPicked:"); }

void TestAppDelegate::applicationWillFinishLaunching() { ++willFinishLaunchingCalls; }

bool TestAppDelegate::applicationShouldOpenUntitledFile(Application&) {
  ++untitledQuestions;
  return false;
}

}  // namespace trellwick
