// Scrolling a large table from top to bottom asks the data source only for the rows on screen: each
// page step draws the new page, and the rows asked lie within it.

#include <QAbstractItemModel>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "tests/support/counting_data_source.h"
#include "tests/trust/trust_fixture.h"

namespace trellwick {
namespace {

// Loads a generated document, puts a counting source between it and its table, then pages down to
// the end of the scroll bar. Each pass clears the counts, repaints, and compares the rows
// requested with the range that the table's geometry reports as visible. The rows of all passes
// are also pooled, so that a page step that skips rows is caught too.
class ScrollingTest : public TrustTest {};

TEST_F(ScrollingTest, ScrollingTopToBottomAsksOnlyForTheRowsOnScreen) {
  constexpr int kEntries = 20000;
  std::string text;
  for (int i = 0; i < kEntries; ++i) text += "key" + std::to_string(1000000 + i) + " = \"value\"\n";
  ASSERT_NE(open("large.vmx", text), nullptr);
  testing::CountingDataSource counter(*document);
  document->editTable->setDataSource(&counter);
  document->editTable->reloadData();
  window->resize(720, 540);
  QApplication::processEvents();

  QScrollBar* bar = table->verticalScrollBar();
  QWidget* viewport = table->viewport();
  std::set<int> everShown;
  int steps = 0;
  std::size_t mostRowsInAStep = 0;
  while (true) {
    // Drops whatever was requested while the bar moved; repaint() paints before it returns, so the
    // counts read below belong to this page.
    counter.rows.clear();
    counter.cells = 0;
    viewport->repaint();
    const int top = table->rowAt(0);
    int bottom = table->rowAt(viewport->height() - 1);
    // rowAt() gives -1 when the viewport reaches past the last row, so the range then ends at row
    // 19999.
    if (bottom < 0) bottom = kEntries - 1;
    ASSERT_GE(top, 0);
    // Both ends count: top 10 and bottom 29 make 20 rows, hence at most 40 cells.
    const std::size_t onScreen = static_cast<std::size_t>(bottom - top + 1);
    ASSERT_FALSE(counter.rows.empty()) << "step " << steps << " drew nothing";
    EXPECT_GE(*counter.rows.begin(), top) << "step " << steps << " asked for a row above the screen";
    EXPECT_LE(*counter.rows.rbegin(), bottom) << "step " << steps << " asked for a row below the screen";
    EXPECT_LE(counter.rows.size(), onScreen);
    EXPECT_LE(counter.cells, static_cast<int>(2 * onScreen)) << "two columns, each cell asked once";
    mostRowsInAStep = std::max(mostRowsInAStep, counter.rows.size());
    everShown.insert(counter.rows.begin(), counter.rows.end());
    // Tested after the checks, so the last page is measured as well.
    if (bar->value() == bar->maximum()) break;
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);  // a click in the scroll bar below its handle
    ++steps;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(static_cast<int>(everShown.size()), kEntries) << "every row was shown on the way down";
  EXPECT_LT(mostRowsInAStep, 60u) << "a step asked for far more rows than a window shows";
  std::printf("[ COUNT    ] %d page steps over %d rows; at most %zu rows asked in a step\n", steps, kEntries,
              mostRowsInAStep);
  RecordProperty("steps", steps);
  RecordProperty("most_rows_asked_in_a_step", static_cast<int>(mostRowsInAStep));
  // The counter is a local; the table must not keep pointing at it once the test returns.
  document->editTable->setDataSource(&document->entryTable());
}

}  // namespace
}  // namespace trellwick
