// Drawing the entry table, and fitting its Key column, asks the data source for the rows on screen only,
// however many entries the store holds: counted on a real window over a file of 100,000 entries.

#include <optional>
#include <string>
#include <vector>

#include "tests/document/vmx_editor_fixture.h"
#include "tests/support/counting_data_source.h"

namespace trellwick {
namespace {

using DrawingTest = VMXEditorTest;

TEST_F(DrawingTest, ARepaintAsksOnlyForTheRowsOnScreen) {
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += "key" + std::to_string(100000 + i) + " = \"" + std::to_string(i) + "\"\n";
  ASSERT_NE(open("large.vmx", text), nullptr);
  testing::CountingDataSource counting(*document);
  document->editTable->setDataSource(&counting);
  const auto forget = [&counting] {
    counting.rows.clear();
    counting.cells = 0;
  };
  ASSERT_EQ(document->editTable->numberOfRows(), 100000);

  document->editTable->reloadData();
  forget();
  table->viewport()->repaint();

  const int firstOnScreen = table->rowAt(0);
  const int lastOnScreen = table->rowAt(table->viewport()->height() - 1);
  ASSERT_EQ(firstOnScreen, 0);
  ASSERT_GT(lastOnScreen, 0);
  const int cellsOnScreen = (lastOnScreen - firstOnScreen + 1) * 2;
  ASSERT_FALSE(counting.rows.empty());
  EXPECT_LE(counting.cells, cellsOnScreen) << "asked once per cell on screen at most";
  EXPECT_LE(*counting.rows.rbegin(), lastOnScreen);

  // A reload, which fits the Key column to the keys on screen, measures those rows alone.
  forget();
  document->editTable->reloadData();
  ASSERT_FALSE(counting.rows.empty()) << "the Key column was fitted";
  EXPECT_LE(*counting.rows.rbegin(), lastOnScreen);

  // Scrolled to the end, a repaint asks for the rows at the end alone.
  table->scrollToBottom();
  QApplication::processEvents();
  forget();
  table->viewport()->repaint();
  ASSERT_FALSE(counting.rows.empty());
  EXPECT_LE(counting.cells, cellsOnScreen + 2);
  EXPECT_GE(*counting.rows.begin(), 100000 - cellsOnScreen);
}

}  // namespace
}  // namespace trellwick
