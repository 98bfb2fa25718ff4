// The controls as the document code relies on them, where Qt's defaults differ: real widgets from
// the test window resource, driven with mouse and keys.

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "tests/appkit/appkit_fixture.h"

namespace trellwick {
namespace {

// Opens a document of three rows and keeps the Qt view behind its table, so that tests can send
// real events to the widget and compare what Qt shows with what the table reports and the document
// receives.
class ControlsTest : public AppkitTest {
 protected:
  void SetUp() override {
    AppkitTest::SetUp();
    // The keys are out of alphabetical order on purpose: a table that sorted by itself would show
    // "a" in row 0 instead of "b".
    document = open("rows.tdoc", "b=2\na=1\nc=3\n");
    ASSERT_NE(document, nullptr);
    view = document->table->tableView();
    // Lets pending show and layout events run first, since the tests work out click positions from
    // the view's geometry.
    QApplication::processEvents();
  }

  // visualRect answers in the viewport's coordinates, so clicks at this point must go to
  // `view->viewport()`, not to the view, whose origin also takes in the headers.
  QPoint rowCenter(int row) const { return view->visualRect(view->model()->index(row, 0)).center(); }
  void click(int row) { QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCenter(row)); }
  // Counts from the opening of the document on, so a test with several steps compares against a
  // count taken before the step.
  int actions(const std::string& name) const {
    return static_cast<int>(
        std::count(document->actionsReceived.begin(), document->actionsReceived.end(), name));
  }

  TestDocument* document = nullptr;
  QTableView* view = nullptr;
};

TEST_F(ControlsTest, TableTakesColumnsFromTheResourceAndRowsFromTheDataSourceInItsOrder) {
  ASSERT_EQ(document->table->numberOfColumns(), 2);
  EXPECT_EQ(document->table->tableColumnAtIndex(0).identifier(), "Key");
  EXPECT_EQ(document->table->tableColumnAtIndex(1).identifier(), "Value");
  EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "Value");
  EXPECT_EQ(view->model()->index(0, 0).data().toString(), "b");
  EXPECT_EQ(view->model()->index(2, 1).data().toString(), "3");

  // A header click does not sort: the order stays the data source's.
  EXPECT_FALSE(view->isSortingEnabled());
  // Five pixels inside the left edge of the first section, on the Key column. Sorting by it would
  // bring "a" to the top.
  QTest::mouseClick(view->horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(view->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
  EXPECT_EQ(view->model()->index(0, 0).data().toString(), "b");
}

TEST_F(ControlsTest, ACellShowsTheBeginningOfALongTextAndNeverHalfACharacter) {
  const Text face = u"\U0001F600";  // two code units
  // The bound is 1000 code units. In the third case the 999 x's leave room for one unit, but the
  // face needs two, so it is dropped whole and the ellipsis follows 999 units; cutting at 1000
  // would leave half a surrogate pair.
  const struct {
    const char* rule;
    Text text;
    QString shown;
  } cases[] = {
      {"a thousand units show whole", Text(1000, u'x'), QString(1000, 'x')},
      {"more show a thousand and an ellipsis", Text(1001, u'x'), QString(1000, 'x') + QChar(0x2026)},
      {"a character across the bound stays whole or goes", Text(999, u'x') + face + u"y",
       QString(999, 'x') + QChar(0x2026)},
      {"fifty million units", Text(50'000'000, u'v'), QString(1000, 'v') + QChar(0x2026)},
  };
  for (const auto& c : cases) {
    // No reload follows, yet the new text shows: the model asks the data source each time a cell
    // is read and keeps no copy of the text.
    document->rows[0].second = c.text;
    EXPECT_EQ(view->model()->index(0, 1).data().toString(), c.shown) << c.rule;
  }
}

TEST_F(ControlsTest, TableNeverEditsACellInPlace) {
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowCenter(1));
  QApplication::processEvents();
  // Qt's item views make a cell's editor a child of the viewport, so finding no QLineEdit there
  // means that none was opened.
  EXPECT_EQ(view->viewport()->findChild<QLineEdit*>(), nullptr) << "an editor opened on double-click";
  // F2 is Qt's usual edit key, and plain typing is another trigger an item view can have, so both
  // are tried.
  QTest::keyClick(view, Qt::Key_F2);
  QTest::keyClicks(view, "typed");
  EXPECT_EQ(view->viewport()->findChild<QLineEdit*>(), nullptr) << "an editor opened on a key";
  EXPECT_EQ(view->model()->index(1, 0).data().toString(), "a");
  EXPECT_FALSE(view->model()->flags(view->model()->index(1, 0)) & Qt::ItemIsEditable);
}

TEST_F(ControlsTest, TableSendsItsActionOnEveryClickAlsoOnEmptySpaceWhichClearsTheSelection) {
  click(1);
  EXPECT_EQ(document->table->selectedRow(), 1);
  EXPECT_EQ(actions("tableClicked:"), 1);
  // The selection does not change here, so a table that sent its action on selection changes alone
  // would stay at one.
  click(1);  // the same row again
  EXPECT_EQ(actions("tableClicked:"), 2);

  // Twenty pixels under the last row. The assertion below makes sure this really is empty space,
  // as a taller view or row could otherwise turn the click into one on a row.
  QPoint below(rowCenter(2).x(), view->visualRect(view->model()->index(2, 0)).bottom() + 20);
  ASSERT_FALSE(view->indexAt(below).isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, below);
  EXPECT_EQ(document->table->selectedRow(), -1);
  EXPECT_EQ(actions("tableClicked:"), 3);

  // Other buttons select too, so they send the action as well: what the action shows is always the
  // row that is selected.
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    // Each button starts from an empty selection, so the click on row 2 and the one below the rows
    // both change it, and each must add exactly one action.
    const int before = actions("tableClicked:");
    QTest::mouseClick(view->viewport(), button, {}, rowCenter(2));
    EXPECT_EQ(document->table->selectedRow(), 2) << button;
    EXPECT_EQ(actions("tableClicked:"), before + 1) << button;
    QTest::mouseClick(view->viewport(), button, {}, below);
    EXPECT_EQ(document->table->selectedRow(), -1) << button;
    EXPECT_EQ(actions("tableClicked:"), before + 2) << button;
  }
}

// The action's target follows the selection however it moves: each step that changes the selection
// or the current row sends the action, once or more, and a key that changes neither sends nothing.
// The selected row is the current one while it is selected.
TEST_F(ControlsTest, KeysAndClicksSelectSeveralRowsAndEveryChangeOfTheSelectionSendsTheAction) {
  // Each step starts from the state the one before it left, so their order matters. When the
  // current row is not selected, `selectedRow` falls back to the lowest selected one: Ctrl+Down
  // moves the current row from 0 to 1 while {0, 2} stays selected, giving 0. After Ctrl+A the
  // current row 1 is selected, so the answer is 1 and not 0.
  const struct {
    const char* step;
    int key;  // or a click on `row`
    Qt::KeyboardModifiers modifiers;
    int row;
    IndexSet selected;
    int selectedRow;
    bool sends;
  } steps[] = {
      {"a click selects its row", 0, {}, 0, {0}, 0, true},
      {"Down moves the selection", Qt::Key_Down, {}, -1, {1}, 1, true},
      {"Down on the last row but one", Qt::Key_Down, {}, -1, {2}, 2, true},
      {"Down on the last row moves nothing", Qt::Key_Down, {}, -1, {2}, 2, false},
      {"Shift+Up extends the selection upwards", Qt::Key_Up, Qt::ShiftModifier, -1, {1, 2}, 1, true},
      {"Ctrl+click takes a row out", 0, Qt::ControlModifier, 1, {2}, 2, true},
      {"Ctrl+click adds a row", 0, Qt::ControlModifier, 0, {0, 2}, 0, true},
      {"Ctrl+Down moves the current row alone", Qt::Key_Down, Qt::ControlModifier, -1, {0, 2}, 0, true},
      {"Page Down selects the last row alone", Qt::Key_PageDown, {}, -1, {2}, 2, true},
      {"Shift+Page Up selects up to the first", Qt::Key_PageUp, Qt::ShiftModifier, -1, {0, 1, 2}, 0, true},
      {"Down selects one row again", Qt::Key_Down, {}, -1, {1}, 1, true},
      {"Ctrl+A selects every row", Qt::Key_A, Qt::ControlModifier, -1, {0, 1, 2}, 1, true},
  };
  view->setFocus();
  for (const auto& step : steps) {
    const int before = actions("tableClicked:");
    if (step.key == 0) {
      QTest::mouseClick(view->viewport(), Qt::LeftButton, step.modifiers, rowCenter(step.row));
    } else {
      QTest::keyClick(view, static_cast<Qt::Key>(step.key), step.modifiers);
    }
    EXPECT_EQ(document->table->selectedRowIndexes(), step.selected) << step.step;
    EXPECT_EQ(document->table->selectedRow(), step.selectedRow) << step.step;
    if (step.sends)
      EXPECT_GT(actions("tableClicked:"), before) << step.step;
    else
      EXPECT_EQ(actions("tableClicked:"), before) << step.step;
  }
  // The data source's selection by code sends nothing.
  const int before = actions("tableClicked:");
  // The count was taken after the last key, so the one comparison below covers all four calls,
  // including those that change the selection.
  document->table->selectAll();
  document->table->selectRowIndexes({0, 1}, false);
  document->table->reloadData();
  document->table->deselectAll();
  EXPECT_EQ(actions("tableClicked:"), before);
}

// The table's selection is an IndexSet of runs: each operation on it, and the rows it keeps through
// rows inserted and removed, must be what the same operation on plain sets of indexes gives.
TEST(IndexSetTest, EveryOperationAgreesWithAPlainSetOfIndexes) {
  // A fixed seed gives the same sequence of numbers on every run, so a failing round can be
  // reproduced.
  std::mt19937 random(7);
  // Builds up to eleven runs of one to four neighbouring indexes, cut off at `upTo`: with 30, a
  // run from 28 of length 3 gives 28 and 29. Runs may overlap or touch, and `many` may be 0, so
  // merged runs and empty sets come up as well.
  const auto someIndexes = [&](int upTo) {
    std::set<int> indexes;
    const int many = static_cast<int>(random() % 12);
    for (int i = 0; i < many; ++i) {
      const int first = static_cast<int>(random() % static_cast<unsigned>(upTo));
      const int length = static_cast<int>(random() % 4);
      for (int index = first; index <= first + length && index < upTo; ++index) indexes.insert(index);
    }
    return indexes;
  };
  const auto asIndexSet = [](const std::set<int>& indexes) {
    IndexSet set;
    for (int index : indexes) set.insert(index);
    return set;
  };
  const auto asSet = [](const IndexSet& set) { return std::set<int>(set.begin(), set.end()); };
  for (int round = 0; round < 2000; ++round) {
    const std::set<int> a = someIndexes(30), b = someIndexes(30);
    const IndexSet setA = asIndexSet(a), setB = asIndexSet(b);
    std::set<int> both = a, aOnly, either;
    both.insert(b.begin(), b.end());
    for (int index : a)
      if (!b.count(index)) aOnly.insert(index);
    // `count` is 0 or 1 in a std::set, so unequal counts mean that exactly one of the two holds
    // the index, which is what toggling leaves.
    for (int index : both)
      if (a.count(index) != b.count(index)) either.insert(index);
    EXPECT_EQ(asSet(setA.unitedWith(setB)), both);
    EXPECT_EQ(asSet(setA.without(setB)), aOnly);
    EXPECT_EQ(asSet(setA.toggledBy(setB)), either);
    // The size is the number of indexes and not of runs: {1, 2, 3} is one run but counts three.
    EXPECT_EQ(setA.size(), a.size());
    EXPECT_EQ(setA.unitedWith(setB).size(), both.size());
    // Inserted in any order, and a range taken out, as one by one.
    IndexSet shuffled;
    std::vector<int> order(both.begin(), both.end());
    std::shuffle(order.begin(), order.end(), random);
    for (int index : order) shuffled.insert(index);
    // Compared as IndexSets and not through `asSet`: two sets with the same indexes must be equal
    // however they were built, so runs that come to touch have to be joined.
    EXPECT_EQ(shuffled, setA.unitedWith(setB));
    // Both ends belong to the range, which spans one to six indexes and can reach 34, past the
    // greatest index of 29, so erasing beyond the end is tried too.
    const int from = static_cast<int>(random() % 30), to = from + static_cast<int>(random() % 6);
    IndexSet erased = shuffled;
    erased.eraseRange(from, to);
    std::set<int> kept;
    for (int index : both)
      if (index < from || index > to) kept.insert(index);
    EXPECT_EQ(asSet(erased), kept);
    EXPECT_EQ(erased.size(), kept.size());
    // Rows `b` removed from the rows of `a`: the kept ones move down by the removed rows below them.
    std::set<int> afterRemoving;
    // With a = {1, 4, 6} and b = {2, 4}, row 4 goes, 1 has no removed row below it and stays 1,
    // and 6 has two and becomes 4, giving {1, 4}.
    for (int index : aOnly)
      afterRemoving.insert(index - static_cast<int>(std::distance(b.begin(), b.lower_bound(index))));
    EXPECT_EQ(asSet(setA.afterRemoving(setB)), afterRemoving);
    // Rows inserted at `b` (their new indexes): the old rows, in order, take the indexes left over.
    std::set<int> afterInserting;
    int row = 0;
    // `index` walks the new numbering and `row` the old one, which stands still at inserted
    // places. With a = {0, 1} and b = {1}, row 0 stays 0, index 1 is skipped and row 1 lands on 2,
    // giving {0, 2}. The loop goes on until the old rows, 0 to 29, are all placed.
    for (int index = 0; row <= 30; ++index) {
      if (b.count(index)) continue;
      if (a.count(row)) afterInserting.insert(index);
      ++row;
    }
    EXPECT_EQ(asSet(setA.afterInserting(setB)), afterInserting);
  }
}

TEST_F(ControlsTest, SelectRowIndexesSelectsSeveralRowsAndMakesTheFirstCurrent) {
  TableView& table = *document->table;
  table.selectRowIndexes({2, 0}, false);
  EXPECT_EQ(table.selectedRowIndexes(), (IndexSet{0, 2}));
  EXPECT_EQ(table.selectedRow(), 0);
  // Extending makes the first of the indexes given current, not the first of the whole selection:
  // rows 0 to 2 are selected, yet the selected row is 1.
  table.selectRowIndexes({1}, true);
  EXPECT_EQ(table.selectedRowIndexes(), (IndexSet{0, 1, 2}));
  EXPECT_EQ(table.selectedRow(), 1);
  table.selectRowIndexes({1, 2, 5}, false);  // past the rows: left out
  EXPECT_EQ(table.selectedRowIndexes(), (IndexSet{1, 2}));
  // Two rows remain, so of the selected {1, 2} only row 1 survives the reload.
  document->rows.resize(2);
  table.reloadData();
  EXPECT_EQ(table.selectedRowIndexes(), (IndexSet{1})) << "a reload keeps the selected rows below its count";
  table.selectAll();
  EXPECT_EQ(table.selectedRowIndexes(), (IndexSet{0, 1}));
}

TEST_F(ControlsTest, ATableOnAHiddenTabIsHidden) {
  EXPECT_FALSE(document->table->isHiddenOrHasHiddenAncestor());
  // The table sits on the first tab, so showing the second hides its page and, through that
  // ancestor, the table, although nobody hid the table itself.
  document->tabView->tabWidget()->setCurrentIndex(1);
  EXPECT_TRUE(document->table->isHiddenOrHasHiddenAncestor());
  document->tabView->tabWidget()->setCurrentIndex(0);
  EXPECT_FALSE(document->table->isHiddenOrHasHiddenAncestor());
}

TEST_F(ControlsTest, NumberOfRowsIsTheCountOfTheLastReload) {
  // The data source has four rows from here on, but both the table and Qt's model must go on
  // saying three until the reload, so that they agree with each other in between.
  document->rows.emplace_back(u"d", u"4");
  EXPECT_EQ(document->table->numberOfRows(), 3);
  EXPECT_EQ(view->model()->rowCount(), 3);
  document->table->reloadData();
  EXPECT_EQ(document->table->numberOfRows(), 4);
  EXPECT_EQ(view->model()->rowCount(), 4);
}

TEST_F(ControlsTest, ReloadKeepsTheSelectedIndexWhenBelowTheNewCount) {
  struct Case {
    int selected;
    std::size_t rowsAfter;
    int selectedAfter;
  };
  // Row 2 of two remaining rows is past the end and the selection is lost, while growing from
  // three rows to five leaves row 1 selected. The last case shows that a reload selects nothing by
  // itself.
  for (Case c : {Case{1, 3, 1}, Case{2, 2, -1}, Case{0, 0, -1}, Case{1, 5, 1}, Case{-1, 3, -1}}) {
    // Brings the table back to three rows before selecting. After the case that ends with no rows,
    // the index would otherwise be past the end and left out.
    document->rows.assign(3, {u"k", u"v"});
    document->table->reloadData();
    document->table->selectRowIndexes(c.selected < 0 ? IndexSet{} : indexSetWithIndex(c.selected), false);
    document->rows.assign(c.rowsAfter, {u"k", u"v"});
    document->table->reloadData();
    EXPECT_EQ(document->table->selectedRow(), c.selectedAfter)
        << "selected " << c.selected << ", rows " << c.rowsAfter;
  }
}

TEST_F(ControlsTest, SelectRowIndexesReplacesTheSelectionAndDeselectAllClearsIt) {
  TableView& table = *document->table;
  EXPECT_EQ(table.selectedRow(), -1);
  table.selectRowIndexes(indexSetWithIndex(2), false);
  table.selectRowIndexes(indexSetWithIndex(0), false);
  EXPECT_EQ(table.selectedRow(), 0);
  // Qt's own selection is checked as well: the second call must have dropped row 2, not just moved
  // the current row to 0.
  EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
  // Rows run from 0 to 2. The call still replaces the old selection, so row 0 is not kept and
  // nothing is selected.
  table.selectRowIndexes(indexSetWithIndex(3), false);  // past the rows: nothing to select
  EXPECT_EQ(table.selectedRow(), -1);
  table.selectRowIndexes(indexSetWithIndex(1), false);
  table.deselectAll();
  EXPECT_EQ(table.selectedRow(), -1);
  EXPECT_TRUE(document->actionsReceived.empty()) << "code sends no action";
}

TEST_F(ControlsTest, DrawingAsksTheDataSourceOnlyForTheRowsOnScreen) {
  document->rows.assign(100000, {u"key", u"value"});
  document->table->reloadData();
  // Forgets the questions asked by earlier painting or the reload, so that only the repaint below
  // is measured.
  document->rowsAsked.clear();
  view->viewport()->repaint();
  // Has to be an assertion that stops the test: `max_element` of an empty list gives the end,
  // which must not be dereferenced.
  ASSERT_FALSE(document->rowsAsked.empty());
  EXPECT_LT(*std::max_element(document->rowsAsked.begin(), document->rowsAsked.end()), 200);
}

TEST_F(ControlsTest, PopUpSendsWhenTheUserPicksAlsoTheSameItemNeverWhenCodeSelects) {
  PopUpButton& popUp = *document->popUp;
  QComboBox* combo = popUp.comboBox();
  // Brings the second tab to the front, so that the pop-up is on screen before its list is opened
  // and clicked.
  document->tabView->tabWidget()->setCurrentIndex(1);
  QApplication::processEvents();

  popUp.selectItemAtIndex(2);
  EXPECT_EQ(popUp.indexOfSelectedItem(), 2);
  popUp.selectItemAtIndex(-1);
  EXPECT_EQ(popUp.indexOfSelectedItem(), -1);
  popUp.selectItemAtIndex(1);
  EXPECT_EQ(actions("popUpPicked:"), 0);

  // Picks as a user does, by a click in the open list. Events are handled once after opening, so
  // that the list is laid out before its item's position is read, and again after the click, so
  // that whatever it queued is delivered before the counts are checked.
  auto pick = [&](int index) {
    combo->showPopup();
    QApplication::processEvents();
    QAbstractItemView* list = combo->view();
    QRect rect = list->visualRect(list->model()->index(index, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QApplication::processEvents();
  };
  // The index stays 1, so a signal sent only when the index changes would miss this pick.
  pick(1);  // the item already selected
  EXPECT_EQ(actions("popUpPicked:"), 1);
  pick(0);
  EXPECT_EQ(popUp.indexOfSelectedItem(), 0);
  EXPECT_EQ(actions("popUpPicked:"), 2);

  // Turning the wheel over the closed pop-up is no pick: it changes nothing and sends nothing.
  const QPoint centre = combo->rect().center();
  // One notch downwards. By default a QComboBox would step to the next item, from 0 to 1, so the
  // unchanged index shows that the wheel is ignored.
  QWheelEvent wheel(centre, combo->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(combo, &wheel);
  EXPECT_EQ(popUp.indexOfSelectedItem(), 0);
  EXPECT_EQ(actions("popUpPicked:"), 2);
}

TEST_F(ControlsTest, TextFieldHoldsTextsOfAnyLengthAndAnEmptyFieldIsTheEmptyString) {
  TextField& field = *document->keyField;
  EXPECT_EQ(field.stringValue(), u"");
  // Longer than QLineEdit's default limit of 32767 characters. The different ending would reveal a
  // text that was cut.
  Text longText(40000, u'x');
  longText += u"\"end\"";
  field.setStringValue(longText);
  EXPECT_EQ(field.stringValue(), longText);
  // Besides clearing the field this makes it editable again, since the long text before it had
  // left it read-only and the keys would do nothing.
  field.setStringValue(u"");
  QTest::keyClicks(field.lineEdit(), "typed");
  EXPECT_EQ(field.stringValue(), u"typed");
}

// QLineEdit lays out its whole text at every change, seconds for megabytes: a field shows a bounded
// beginning, read-only, and keeps the whole text.
TEST_F(ControlsTest, ATextFieldShowsTheBeginningOfALongTextAndNeverHalfACharacter) {
  const Text face = u"\U0001F600";  // two code units
  // The bound is 10,000 units. The face after 9,999 x's would need units 10,000 and 10,001, so it
  // is dropped whole and 9,999 show. Unlike a table cell, the field adds no ellipsis; `readOnly`
  // and `showsBeginningOnly` tell that text is held back.
  const struct {
    const char* rule;
    Text text;
    QString shown;
    bool readOnly;
  } cases[] = {
      {"ten thousand units show whole", Text(10'000, u'x'), QString(10'000, 'x'), false},
      {"more show ten thousand", Text(10'001, u'x'), QString(10'000, 'x'), true},
      {"a character across the bound goes whole", Text(9'999, u'x') + face, QString(9'999, 'x'), true},
      {"fifty million units", Text(50'000'000, u'v'), QString(10'000, 'v'), true},
      {"a short text after a long one", u"short", "short", false},
  };
  TextField& field = *document->keyField;
  // The same field goes through the cases in order, so the last one also checks that a short text
  // lifts the read-only state left by fifty million units.
  for (const auto& c : cases) {
    field.setStringValue(c.text);
    EXPECT_EQ(field.lineEdit()->text(), c.shown) << c.rule;
    EXPECT_EQ(field.lineEdit()->isReadOnly(), c.readOnly) << c.rule;
    EXPECT_EQ(field.showsBeginningOnly(), c.readOnly) << c.rule;
    EXPECT_EQ(field.stringValue(), c.text) << c.rule;
  }
}

TEST_F(ControlsTest, ButtonSendsItsActionToTheDocumentAndTabChangesReachTheDelegate) {
  document->keyField->setStringValue(u"new");
  QTest::mouseClick(document->addButton->widget(), Qt::LeftButton);
  EXPECT_EQ(actions("addRow:"), 1);
  // The table counts rows as of its last reload, so four means that the document both added the
  // row and reloaded the table.
  EXPECT_EQ(document->table->numberOfRows(), 4);

  QTabWidget* tabs = document->tabView->tabWidget();
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
  // The click has moved to tab 1 first, so going back to 0 is a real change; setting the tab
  // already shown would report nothing.
  tabs->setCurrentIndex(0);  // a change by code reaches the delegate too
  EXPECT_EQ(document->tabsSelected, (std::vector<int>{1, 0}));
  EXPECT_EQ(tabs->currentIndex(), 0);
}

}  // namespace
}  // namespace trellwick
