// Drawing the entry table, and fitting its Key column, asks the data source for the rows on screen only,
// however many entries the store holds: counted on a real window over a file of 100,000 entries.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

// VMXEditor, counting the cells that the table asks for.
class CountingVMXEditor : public VMXEditor {
 public:
  std::optional<TextView> tableView(TableView& tableView, TableColumn& column, int row) override {
    rowsAsked.push_back(row);
    return VMXEditor::tableView(tableView, column, row);
  }
  std::vector<int> rowsAsked;
};

class DrawingTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    VMXEditorTest::SetUp();
    setResourceClasses(
        {.delegates = {}, .documents = {{"CountingVMXEditor", makeInstance<CountingVMXEditor>}}});
    controller().setDocumentTypes(
        {DocumentType{"Virtual machine configuration", "CountingVMXEditor", {"vmx"}, {}}});
  }
};

TEST_F(DrawingTest, ARepaintAsksOnlyForTheRowsOnScreen) {
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += "key" + std::to_string(100000 + i) + " = \"" + std::to_string(i) + "\"\n";
  ASSERT_NE(open("large.vmx", text), nullptr);
  auto* counting = dynamic_cast<CountingVMXEditor*>(document);
  ASSERT_NE(counting, nullptr);
  ASSERT_EQ(document->editTable->numberOfRows(), 100000);

  document->editTable->reloadData();
  counting->rowsAsked.clear();
  table->viewport()->repaint();

  const int firstOnScreen = table->rowAt(0);
  const int lastOnScreen = table->rowAt(table->viewport()->height() - 1);
  ASSERT_EQ(firstOnScreen, 0);
  ASSERT_GT(lastOnScreen, 0);
  const int cellsOnScreen = (lastOnScreen - firstOnScreen + 1) * 2;
  ASSERT_FALSE(counting->rowsAsked.empty());
  EXPECT_LE(static_cast<int>(counting->rowsAsked.size()), cellsOnScreen)
      << "asked once per cell on screen at most";
  EXPECT_LE(*std::max_element(counting->rowsAsked.begin(), counting->rowsAsked.end()), lastOnScreen);

  // A reload, which fits the Key column to the keys on screen, measures those rows alone.
  counting->rowsAsked.clear();
  document->editTable->reloadData();
  ASSERT_FALSE(counting->rowsAsked.empty()) << "the Key column was fitted";
  EXPECT_LE(*std::max_element(counting->rowsAsked.begin(), counting->rowsAsked.end()), lastOnScreen);

  // Scrolled to the end, a repaint asks for the rows at the end alone.
  table->scrollToBottom();
  QApplication::processEvents();
  counting->rowsAsked.clear();
  table->viewport()->repaint();
  ASSERT_FALSE(counting->rowsAsked.empty());
  EXPECT_LE(static_cast<int>(counting->rowsAsked.size()), cellsOnScreen + 2);
  EXPECT_GE(*std::min_element(counting->rowsAsked.begin(), counting->rowsAsked.end()),
            100000 - cellsOnScreen);
}

}  // namespace
}  // namespace trellwick
