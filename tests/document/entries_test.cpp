// The entry table editor: the table's rows, a click into the fields, add or replace, delete with its
// selection rules, and the alerts that refuse an entry, on the real window with a user's clicks.

#include <QClipboard>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

// The file lists b before a, while the table shows its rows sorted: a, b, c. Row 1 is therefore b,
// the file's first line, and row numbers in the tests below count in sorted order.
constexpr const char* kThreeEntries = "b = \"2\"\na = \"1\"\nc = \"3\"\n";

// Starts each test with the three entries open, so that row counts begin at 3 and no row is
// selected until a test clicks or adds one. Tests that need other contents open a further file and
// go on through the same document pointer.
class EntriesTest : public VMXEditorTest {
 protected:
  // Puts text into a field by way of the clipboard, whose former contents are lost. The final
  // check proves that the field took the text unchanged, line breaks included; without it a
  // refusal might be judged on other text than the case names. A failed ASSERT returns from this
  // helper only, so the calling test goes on.
  static void paste(QLineEdit* field, const QString& text) {
    QApplication::clipboard()->setText(text);
    field->clear();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(field->text(), text);
  }
  // A fatal failure here keeps the test body from running, so the tests can use document without
  // checking that the file opened.
  void SetUp() override {
    VMXEditorTest::SetUp();
    ASSERT_NE(open("three.vmx", kThreeEntries), nullptr);
  }
  // Reads the store itself and not the table, so a test can tell a wrong entry from a wrong
  // display. A key that is not stored gives "<absent>", which fails a comparison with readable
  // text where following the null pointer would crash.
  std::string storedValue(const std::u16string& key) const {
    const TextView* value = document->vmxKeyValues().objectForKey(key);
    return value ? toUTF8(*value) : "<absent>";
  }
};

// The table and the fields are compared with literal text, quotation marks included, since
// clicking must not strip or add any.
TEST_F(EntriesTest, ClickPutsTheSelectedEntryIntoTheFieldsExactlyAndEmptySpaceEmptiesThem) {
  add("quoted", "\"TRUE\"");
  ASSERT_EQ(shownRows(), (std::vector<std::string>{"a=\"1\"", "b=\"2\"", "c=\"3\"", "quoted=\"TRUE\""}));
  // After the addition the Key field holds "quoted" already. Typing something else first means
  // that only the click can bring the key back.
  type(keyField, "left over");
  clickRow(3);
  EXPECT_EQ(keyField->text(), "quoted");
  EXPECT_EQ(valueField->text(), "\"TRUE\"") << "the quotation marks are part of the value";
  // A second row with another key and another value shows that the click replaces both fields.
  clickRow(1);
  EXPECT_EQ(keyField->text(), "b");
  EXPECT_EQ(valueField->text(), "\"2\"");

  // The click on empty space comes while b is selected and shown, so the selection and both fields
  // all have something to lose.
  clickBelowTheRows();
  EXPECT_EQ(document->editTable->selectedRow(), -1);
  EXPECT_EQ(keyField->text(), "");
  EXPECT_EQ(valueField->text(), "");
}

// The cases run on one document and build on each other, so their order matters. In the final rows
// "a b" comes before "aa" because a space sorts below a letter, and "B" before "b" because they
// tie without regard to case and the capital has the lower code unit.
TEST_F(EntriesTest, AddSetsTheTypedEntryExactlyAsTypedAndMarksTheDocumentEachTime) {
  struct Case {
    const char* rule;
    QString key, value;
    std::u16string storedKey;
    std::string storedValue;
    // Counts everything added so far: 3 rows at first, 4 with "aa", still 4 when "b" is replaced,
    // 5 with "B", and so on to 8. A new case in the middle shifts the counts of those after it.
    std::size_t rows;  // after the addition
  };
  const Case cases[] = {
      {"a new key is added in sorted place", "aa", "\"x\"", u"aa", "\"x\"", 4},
      {"the same key in the same case replaces the value", "b", "\"20\"", u"b", "\"20\"", 4},
      {"the same key in other letter case is another entry", "B", "\"21\"", u"B", "\"21\"", 5},
      {"an empty value becomes two quotation marks", "empty", "", u"empty", "\"\"", 6},
      {"a value without quotation marks stays without", "bare", "TRUE", u"bare", "TRUE", 7},
      {"spaces inside a key and a value are kept", "a b", "\" v \"", u"a b", "\" v \"", 8},
      {"an entry equal to the stored one is set again", "c", "\"3\"", u"c", "\"3\"", 8},
  };
  int changes = 0;
  for (const Case& c : cases) {
    add(c.key, c.value);
    ++changes;
    // Looks the key up in its exact letter case, so "b" and "B" are checked as two entries.
    EXPECT_EQ(storedValue(c.storedKey), c.storedValue) << c.rule;
    EXPECT_EQ(document->editTable->numberOfRows(), static_cast<int>(c.rows))
        << c.rule << ": the table is reloaded";
    EXPECT_EQ(edited(), changes > 0) << c.rule << ": each addition marks once";
    EXPECT_EQ(keyField->text(), c.key) << c.rule << ": the fields keep the typed text";
  }
  // Sorted case-insensitively, a prefix first, ties by code unit.
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"a=\"1\"", "a b=\" v \"", "aa=\"x\"", "B=\"21\"",
                                                   "b=\"20\"", "bare=TRUE", "c=\"3\"", "empty=\"\""}));
  EXPECT_TRUE(answerer.shown().empty());
}

// Add or Replace selects the row of the entry it set, wherever that sorts, and the fields show it, so
// that Delete removes that entry: the one the user sees, not one the selection was left on.
TEST_F(EntriesTest, AddSelectsTheEntryItSetSoThatDeleteRemovesWhatTheFieldsShow) {
  struct Case {
    const char* rule;
    int clicked;  // -1: a click below the rows
    QString added;
    int selected;  // after the addition
    std::vector<std::string> afterDelete;
  };
  // Adding "aa" with b selected gives a, aa, b, c: the selected index stays 1, but the entry there
  // is a new one. The index alone could not tell this from a selection left untouched, so the
  // fields and the keys left after Delete are checked too.
  const Case cases[] = {
      {"an entry that sorts after the selected one", 1, "zz", 3, {"a", "b", "c"}},
      {"an entry that sorts before the selected one", 1, "aa", 1, {"a", "b", "c"}},
      {"replacing the selected entry's value", 1, "b", 1, {"a", "c"}},
      {"replacing another entry's value", 0, "c", 2, {"a", "b"}},
      {"with no row selected", -1, "aa", 1, {"a", "b", "c"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Every case opens the three entries afresh, because the deletion at the end of the one before
    // changed its document.
    ASSERT_NE(open(QString("selection%1.vmx").arg(n++), kThreeEntries), nullptr);
    if (c.clicked >= 0)
      clickRow(c.clicked);
    else
      clickBelowTheRows();
    add(c.added, "\"new\"");
    EXPECT_EQ(document->editTable->selectedRow(), c.selected) << c.rule;
    EXPECT_EQ(keyField->text(), c.added) << c.rule;
    EXPECT_EQ(valueField->text(), "\"new\"") << c.rule;
    clickDelete();
    std::vector<std::string> keys;
    // Each shown row reads key="value", so the text before the first "=" is the key.
    for (const std::string& row : shownRows()) keys.push_back(row.substr(0, row.find('=')));
    EXPECT_EQ(keys, c.afterDelete) << c.rule;
  }
}

TEST_F(EntriesTest, ReturnInTheKeyOrValueFieldAddsOnceAsTheButtonDoes) {
  window->activateWindow();
  // Activating a window is only a request to the window system, so the test waits for it before
  // sending keys.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  const struct {
    const char* field;
    QLineEdit* input;
    int key;
  } cases[] = {
      {"Return in the Key field", keyField, Qt::Key_Return},
      {"Return in the Value field", valueField, Qt::Key_Return},
      {"Enter of the keypad in the Value field", valueField, Qt::Key_Enter},
  };
  int changes = 0;
  for (const auto& c : cases) {
    // A new key each time, added0 to added2, makes every addition a new row, which the count of 3
    // + changes relies on.
    const QString key = QString("added%1").arg(changes);
    type(keyField, key);
    type(valueField, "\"on\"");
    QTest::keyClick(c.input, static_cast<Qt::Key>(c.key));
    ++changes;
    EXPECT_EQ(storedValue(key.toStdU16String()), "\"on\"") << c.field;
    EXPECT_EQ(document->editTable->numberOfRows(), 3 + changes) << c.field;
    EXPECT_EQ(edited(), changes > 0) << c.field << ": one addition, not two";
  }
  // A refusal comes once as well.
  type(keyField, "");
  // The answer is set up before the key press, because the alert is shown and answered while that
  // key is handled. Finding exactly one alert also shows that the three additions above raised
  // none.
  answerer.pressButton("OK");
  QTest::keyClick(valueField, Qt::Key_Return);
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].text, "Missing key");
}

// After Add or Replace the entry's row is on screen and selected.
TEST_F(EntriesTest, AddScrollsTheEntrysRowIntoView) {
  std::string text;
  // The keys run from key100 to key399, all with three digits, so sorted order is number order:
  // key101 is row 1, and "key350a" lands right after key350, at row 251.
  for (int i = 0; i < 300; ++i)
    text += "key" + std::to_string(100 + i) + " = \"" + std::to_string(i) + "\"\n";
  ASSERT_NE(open("hundreds.vmx", text), nullptr);
  const struct {
    const char* rule;
    QString key;
    int scrolledTo;  // the row scrolled into view before the addition; -1 the last
  } cases[] = {
      {"an entry added near the end", "key350a", 0},
      {"an entry replaced near the top", "key101", -1},
      {"an entry added in the middle", "key250a", 0},
      {"an entry replaced in the middle", "key200", -1},
  };
  clickRow(1);  // key101
  for (const auto& c : cases) {
    // Moves the view far from the row the addition will touch, so that the row can be on screen
    // afterwards only if the addition scrolled to it. The last row is looked up anew each time, as
    // additions lengthen the table.
    table->scrollTo(
        table->model()->index(c.scrolledTo < 0 ? table->model()->rowCount() - 1 : c.scrolledTo, 0));
    add(c.key, "\"x\"");
    const std::optional<int> row = document->rowOfKey(c.key.toStdU16String());
    ASSERT_TRUE(row) << c.rule;
    // The cell's rectangle is in the viewport's coordinates, and contains() wants all of it
    // inside, so a row cut off at the edge fails as well.
    const QRect cell = table->visualRect(table->model()->index(*row, 0));
    EXPECT_TRUE(table->viewport()->rect().contains(cell)) << c.rule << ": row " << *row << " is off screen";
    EXPECT_EQ(keyField->text(), c.key) << c.rule;
    EXPECT_EQ(document->editTable->selectedRow(), *row) << c.rule;
  }
}

// Only the value is typed, leaving the key empty. The refusal must leave the typed value in its
// field, the three entries in the store and the document unmarked.
TEST_F(EntriesTest, AnEmptyKeyIsRefusedWithTheMissingKeyAlert) {
  type(valueField, "\"orphan\"");
  answerer.pressButton("OK");
  QTest::mouseClick(addButton, Qt::LeftButton);
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].text, "Missing key");
  EXPECT_EQ(answerer.shown()[0].informativeText, "You must specify a non-blank key.");
  EXPECT_EQ(answerer.shown()[0].buttons, QStringList{"OK"});
  EXPECT_EQ(valueField->text(), "\"orphan\"");
  EXPECT_EQ(document->vmxKeyValues().count(), 3u);
  EXPECT_FALSE(document->isDocumentEdited());
}

// A key or value that the saved file could not give back: the first "=" of a line divides it, every
// CR or LF ends a line, a line beginning with "#" is a comment, and keys and values are trimmed.
TEST_F(EntriesTest, AnEntryTheFileCannotCarryIsRefusedWithAnAlertThatSaysWhy) {
  const QString keyText =
      "A key may not contain an equals sign (=) or a line break, and may not begin with #. Such a key would "
      "be split or lost when the file is read again.";
  const QString valueText =
      "A value may not contain a line break. Such a value would be split or lost when the file is read "
      "again.";
  struct Case {
    const char* rule;
    QString key, value;
    QString message, informative;
  };
  // Where two rules could apply, the expected text fixes which one speaks: "  #note" gets the
  // message about #, not the one about white space at the start, and a lone space is called only
  // white space, not said to begin or end with it. The tab is given by its code point without a
  // name.
  const Case cases[] = {
      {"a key holding =", "a=b", "\"1\"", "Key cannot be saved", keyText},
      {"a key holding LF", "a\nb", "\"1\"", "Key cannot be saved", keyText},
      {"a key holding CR", "a\rb", "\"1\"", "Key cannot be saved", keyText},
      {"a key beginning with #", "#note", "\"1\"", "Key cannot be saved", keyText},
      {"a key beginning with # after spaces", "  #note", "\"1\"", "Key cannot be saved", keyText},
      {"a value holding LF", "key", "\"one\ntwo\"", "Value cannot be saved", valueText},
      {"a value holding CR", "key", "\"one\rtwo\"", "Value cannot be saved", valueText},
      // Reading trims white space off the ends of keys and values.
      {"a key of one space", " ", "\"1\"", "Key cannot be saved",
       "The key is only white space, such as U+0020 (SPACE). White space at the ends of a key is dropped "
       "when the file is read again, so it would come back empty."},
      {"a key ending with a space, which would take the place of another key", "a ", "\"9\"",
       "Key cannot be saved",
       "The key ends with U+0020 (SPACE). White space at the ends of a key is dropped when the file is read "
       "again, so the entry would come back under another key."},
      {"a key beginning with a no-break space", "\u00A0a", "\"9\"", "Key cannot be saved",
       "The key begins with U+00A0 (NO-BREAK SPACE). White space at the ends of a key is dropped when the "
       "file is read again, so the entry would come back under another key."},
      {"a key beginning with a tab", "\tkey", "\"9\"", "Key cannot be saved",
       "The key begins with U+0009. White space at the ends of a key is dropped when the file is read "
       "again, so the entry would come back under another key."},
      {"a value beginning with a space", "key", " \"1\"", "Value cannot be saved",
       "The value begins with U+0020 (SPACE). White space at the ends of a value is dropped when the file "
       "is read again, so it would come back changed."},
      {"a value ending with an ideographic space", "key", "\"1\"\u3000", "Value cannot be saved",
       "The value ends with U+3000 (IDEOGRAPHIC SPACE). White space at the ends of a value is dropped when "
       "the file is read again, so it would come back changed."},
      {"a value of white space alone", "key", "  ", "Value cannot be saved",
       "The value is only white space, such as U+0020 (SPACE). White space at the ends of a value is "
       "dropped when the file is read again, so it would come back empty."},
  };
  for (const Case& c : cases) {
    // Line breaks cannot be typed into a one-line field, but a paste keeps them.
    paste(keyField, c.key);
    paste(valueField, c.value);
    // One answer is supplied for each case, since each is to raise one alert.
    answerer.pressButton("OK");
    QTest::mouseClick(addButton, Qt::LeftButton);
    // Stops the test if no alert came, because back() on an empty list is undefined.
    ASSERT_FALSE(answerer.shown().empty()) << c.rule;
    EXPECT_EQ(answerer.shown().back().text, c.message) << c.rule;
    EXPECT_EQ(answerer.shown().back().informativeText, c.informative) << c.rule;
    EXPECT_EQ(answerer.shown().back().buttons, QStringList{"OK"}) << c.rule;
    EXPECT_EQ(keyField->text(), c.key) << c.rule << ": the fields keep the text";
  }
  // The alerts add up over the loop, so a total equal to the number of cases means one for each.
  // The unchanged rows matter most for "a ", whose entry would come back from the file as "a" and
  // take the place of the value "1".
  EXPECT_EQ(answerer.shown().size(), std::size(cases));
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"a=\"1\"", "b=\"2\"", "c=\"3\""}));
  EXPECT_FALSE(document->isDocumentEdited());

  // A key with "#" or "=" inside its value's place is fine: only keys are divided and judged.
  add("remark", "\"1\" # = note");
  // The line is divided at its first "=", the one after the key, so a later "=" or "#" stays in
  // the value. The alert count has not grown, so the entry was accepted.
  EXPECT_EQ(storedValue(u"remark"), "\"1\" # = note");
  EXPECT_EQ(answerer.shown().size(), std::size(cases));
}

// The selection keeps its index, and so passes to the entry that moved up. Deleting row 2 of three
// leaves rows 0 and 1, so the index drops to 1, the new last row; with no rows left it is -1. The
// fields follow the selection in each case.
TEST_F(EntriesTest, DeleteRemovesTheSelectedEntryAndSelectsAsTheRowsFollow) {
  struct Case {
    const char* rule;
    std::string file;
    int selected;  // clicked before the deletion
    std::vector<std::string> rowsAfter;
    int selectedAfter;
    QString keyAfter, valueAfter;
  };
  const Case cases[] = {
      {"of three, the last gives way to the second",
       kThreeEntries,
       2,
       {"a=\"1\"", "b=\"2\""},
       1,
       "b",
       "\"2\""},
      {"of three, the first leaves index 0 on the former second",
       kThreeEntries,
       0,
       {"b=\"2\"", "c=\"3\""},
       0,
       "b",
       "\"2\""},
      {"of three, the middle leaves its index on the one that followed",
       kThreeEntries,
       1,
       {"a=\"1\"", "c=\"3\""},
       1,
       "c",
       "\"3\""},
      {"the only row leaves nothing selected and the fields empty", "only = \"1\"\n", 0, {}, -1, "", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    ASSERT_NE(open(QString("delete%1.vmx").arg(n++), c.file), nullptr);
    clickRow(c.selected);
    clickDelete();
    EXPECT_EQ(shownRows(), c.rowsAfter) << c.rule;
    EXPECT_EQ(document->editTable->selectedRow(), c.selectedAfter) << c.rule;
    EXPECT_EQ(keyField->text(), c.keyAfter) << c.rule;
    EXPECT_EQ(valueField->text(), c.valueAfter) << c.rule;
    EXPECT_TRUE(edited()) << c.rule;
  }
}

// Nothing has been clicked since the file was opened, so there is no selection to act on. The
// typed text has to survive, whereas a real deletion refills or empties the fields.
TEST_F(EntriesTest, DeleteWithNoRowSelectedChangesNothing) {
  type(keyField, "kept");
  clickDelete();
  EXPECT_EQ(shownRows().size(), 3u);
  EXPECT_EQ(keyField->text(), "kept");
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_TRUE(answerer.shown().empty());
}

TEST_F(EntriesTest, TheDataSourceAnswersOnlyItsTableAndItsTwoColumns) {
  QTableView otherView;
  // The second table has the same column identifiers, so the source can turn it away only by
  // telling which table is asking.
  otherView.setProperty("columnIdentifiers", QStringList{"Key", "Value"});
  TableView other(&otherView, nullptr);
  EntryTable& source = document->entryTable();
  EXPECT_EQ(source.numberOfRowsInTableView(other), 0);
  EXPECT_EQ(source.tableView(other, other.tableColumnAtIndex(0), 0), std::nullopt);

  TableView& entries = *document->editTable;
  TableColumn& keyColumn = entries.tableColumnAtIndex(0);
  TableColumn& valueColumn = entries.tableColumnAtIndex(1);
  // The lookups below depend on which column is which, so a changed column order stops the test
  // here.
  ASSERT_EQ(keyColumn.identifier(), "Key");
  ASSERT_EQ(valueColumn.identifier(), "Value");
  EXPECT_EQ(source.numberOfRowsInTableView(entries), 3);
  EXPECT_EQ(source.tableView(entries, keyColumn, 1), u"b");
  EXPECT_EQ(source.tableView(entries, valueColumn, 1), u"\"2\"");
  // Identifiers must match in letter case too: "key" and "VALUE" get no value, just as an unknown
  // or empty one does.
  for (const char* identifier : {"key", "VALUE", "Other", ""}) {
    TableColumn column(identifier, u"title");
    EXPECT_EQ(source.tableView(entries, column, 1), std::nullopt) << identifier;
  }
  // With three entries the valid rows are 0 to 2. Row 3 is the first past the end, and -1 is what
  // selectedRow() gives when nothing is selected; both get no value instead of a read out of
  // range.
  EXPECT_EQ(source.tableView(entries, keyColumn, 3), std::nullopt);
  EXPECT_EQ(source.tableView(entries, keyColumn, -1), std::nullopt);
}

}  // namespace
}  // namespace trellwick
