// A value too long for a field to lay out: the field shows its beginning with a note under it, holds
// it whole for Add or Replace and the save, and an edit replaces all of it. On the real window, with
// a user's clicks and keys.

#include <QClipboard>
#include <QLabel>
#include <functional>
#include <string>
#include <vector>

#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

// 100,002 code units, quotation marks included, ending in a character of two code units.
const std::string kLongValue = "\"" + std::string(99'998, 'v') + "\xF0\x9F\x98\x80\"";

class LongValueTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    VMXEditorTest::SetUp();
    ASSERT_NE(open("long.vmx", "annotation = " + kLongValue + "\nmemsize = \"4096\"\n"), nullptr);
    keyNote = window->findChild<QLabel*>("editNewKeyNote");
    valueNote = window->findChild<QLabel*>("editNewValueNote");
    ASSERT_NE(keyNote, nullptr);
    ASSERT_NE(valueNote, nullptr);
  }
  std::string storedValue(const std::u16string& key) const {
    const TextView* value = document->vmxKeyValues().objectForKey(key);
    return value ? toUTF8(*value) : "<absent>";
  }
  // Clicks the row of `annotation`, whose value is kLongValue.
  void clickLongValue() {
    clickRow(0);
    ASSERT_EQ(toUTF8(document->editNewValue->stringValue()), kLongValue);
  }

  QLabel* keyNote = nullptr;
  QLabel* valueNote = nullptr;
};

constexpr const char* kNote =
    "100,002 characters; the field shows the first 10,000. Typing or pasting replaces all of it.";

TEST_F(LongValueTest, AClickShowsTheBeginningWithANoteAndTheValueIsAddedAndSavedWhole) {
  EXPECT_FALSE(valueNote->isVisible());
  clickLongValue();
  EXPECT_EQ(valueField->text(), "\"" + QString(9'999, 'v')) << "the field shows the first 10,000 units";
  EXPECT_EQ(valueField->cursorPosition(), 0) << "and scrolls to their beginning";
  EXPECT_TRUE(valueField->isReadOnly());
  EXPECT_TRUE(valueNote->isVisible());
  EXPECT_EQ(valueNote->text(), kNote);
  EXPECT_FALSE(keyNote->isVisible()) << "the key is short";

  // Add or Replace under the same key and under a new one takes the whole value.
  QTest::mouseClick(addButton, Qt::LeftButton);
  EXPECT_EQ(storedValue(u"annotation"), kLongValue);
  type(keyField, "copied");
  QTest::mouseClick(addButton, Qt::LeftButton);
  EXPECT_EQ(storedValue(u"copied"), kLongValue);
  EXPECT_TRUE(edited());
  EXPECT_TRUE(answerer.shown().empty());

  ASSERT_TRUE(document->saveDocument());
  // The value ends beyond ASCII, so the file declares UTF-8.
  EXPECT_EQ(readFile(path("long.vmx")),
            "# Edited with Trellwick 0.2007.07.04\n\n.encoding = \"UTF-8\"\nannotation = " + kLongValue +
                "\ncopied = " + kLongValue + "\nmemsize = \"4096\"\n");

  // A short value shows whole and editable, and the note goes (the save's declaration is the first row).
  clickRow(3);
  EXPECT_EQ(valueField->text(), "\"4096\"");
  EXPECT_FALSE(valueField->isReadOnly());
  EXPECT_FALSE(valueNote->isVisible());
}

TEST_F(LongValueTest, AnEditReplacesTheWholeValueAndCopyTakesAllOfItWhenAllIsSelected) {
  const QString whole = QString::fromStdString(kLongValue);
  const struct {
    const char* rule;
    std::function<void(QLineEdit*)> edit;
    QString value;      // the field's whole text after the edit
    QString clipboard;  // after the edit
  } cases[] = {
      {"a typed character", [](QLineEdit* f) { QTest::keyClicks(f, "x1"); }, "x1", "before"},
      {"Backspace", [](QLineEdit* f) { QTest::keyClick(f, Qt::Key_Backspace); }, "", "before"},
      {"Delete", [](QLineEdit* f) { QTest::keyClick(f, Qt::Key_Delete); }, "", "before"},
      {"a paste", [](QLineEdit* f) { QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier); }, "before",
       "before"},
      {"Cut, which takes all of it", [](QLineEdit* f) { QTest::keyClick(f, Qt::Key_X, Qt::ControlModifier); },
       "", whole},
      {"Copy with all selected, which takes all of it",
       [](QLineEdit* f) {
         QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(f, Qt::Key_C, Qt::ControlModifier);
       },
       whole, whole},
      {"Copy with a part selected, which takes that part",
       [](QLineEdit* f) {
         f->setSelection(1, 3);
         QTest::keyClick(f, Qt::Key_C, Qt::ControlModifier);
       },
       whole, "vvv"},
      {"a move of the cursor, which changes nothing", [](QLineEdit* f) { QTest::keyClick(f, Qt::Key_End); },
       whole, "before"},
  };
  for (const auto& c : cases) {
    QApplication::clipboard()->setText("before");
    clickLongValue();
    valueField->setFocus();
    c.edit(valueField);
    EXPECT_EQ(QString::fromStdU16String(document->editNewValue->stringValue()), c.value) << c.rule;
    EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard) << c.rule;
    const bool stillLong = c.value.size() > 10'000;
    EXPECT_EQ(valueNote->isVisible(), stillLong) << c.rule;
    EXPECT_EQ(valueField->isReadOnly(), stillLong) << c.rule;
  }

  // What replaced the value is what Add or Replace stores.
  clickLongValue();
  QTest::keyClicks(valueField, "\"short\"");
  QTest::mouseClick(addButton, Qt::LeftButton);
  EXPECT_EQ(storedValue(u"annotation"), "\"short\"");
  EXPECT_EQ(valueField->text(), "\"short\"");
}

// The Edit menu's commands reach a field that shows a beginning as its keys do, though QLineEdit
// holds it read-only.
TEST_F(LongValueTest, TheEditMenuEditsTheWholeValueOfAFieldThatShowsItsBeginning) {
  ASSERT_NO_FATAL_FAILURE(loadMainMenu());
  ASSERT_NE(open("menu.vmx", "annotation = " + kLongValue + "\n"), nullptr);
  const QString whole = QString::fromStdString(kLongValue);
  const struct {
    const char* command;
    QString shown;      // in the menu, with the whole value in the field and "before" on the clipboard
    QString value;      // the field's whole text afterwards
    QString clipboard;  // afterwards
  } cases[] = {
      {"paste:", "Paste", "before", "before"},
      {"cut:", "Cut", "", whole},
      {"delete:", "Delete", "", "before"},
      {"selectAll:", "Select All", whole, "before"},
  };
  for (const auto& c : cases) {
    QApplication::clipboard()->setText("before");
    clickLongValue();
    valueField->setFocus();
    EXPECT_EQ(shownCommand(c.command), c.shown) << c.command;
    choose(c.command);
    EXPECT_EQ(QString::fromStdU16String(document->editNewValue->stringValue()), c.value) << c.command;
    EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard) << c.command;
  }
  // After Select All, Copy takes the whole value.
  QApplication::clipboard()->setText("before");
  choose("copy:");
  EXPECT_EQ(QApplication::clipboard()->text(), whole);
  EXPECT_EQ(document->vmxKeyValues().count(), 1u) << "the commands acted on the field, not on the entries";
}

// Add or Replace of a long value shares its text with the step rather than copying it; each step
// still gives back exactly what it changed, however the field changes afterwards.
TEST_F(LongValueTest, AddingALongValueAgainOrAnotherIsUndoneAndRedoneWhole) {
  const std::string other = "\"" + std::string(60'000, 'w') + "\"";
  clickLongValue();
  QTest::mouseClick(addButton, Qt::LeftButton);  // the value it holds already
  EXPECT_EQ(storedValue(u"annotation"), kLongValue);
  EXPECT_EQ(toUTF8(document->editNewValue->stringValue()), kLongValue) << "the field still holds it whole";
  EXPECT_TRUE(valueNote->isVisible());

  QApplication::clipboard()->setText(QString::fromStdString(other));
  valueField->setFocus();
  QTest::keyClick(valueField, Qt::Key_V, Qt::ControlModifier);
  QTest::mouseClick(addButton, Qt::LeftButton);
  EXPECT_EQ(storedValue(u"annotation"), other);
  EXPECT_EQ(toUTF8(document->editNewValue->stringValue()), other);
  EXPECT_TRUE(edited());

  // Another long value into the field, which holds the very text that the last step keeps: its memory
  // is not the field's to reuse.
  QApplication::clipboard()->setText(QString(30'000, 'z'));
  QTest::keyClick(valueField, Qt::Key_V, Qt::ControlModifier);

  const struct {
    const char* command;
    std::string value;  // of annotation afterwards
  } steps[] = {
      // Setting the value the entry holds already made no step: the second Undo has nothing to take.
      {"undo:", kLongValue}, {"undo:", kLongValue}, {"redo:", other}, {"undo:", kLongValue}, {"redo:", other},
  };
  for (const auto& step : steps) {
    document->performAction(step.command, nullptr);
    EXPECT_EQ(storedValue(u"annotation"), step.value) << step.command;
    EXPECT_EQ(toUTF8(document->editNewValue->stringValue()), step.value) << step.command;
  }
  EXPECT_TRUE(edited());
  EXPECT_TRUE(answerer.shown().empty());
}

TEST_F(LongValueTest, APasteThatMakesATextLongShowsItsBeginningToo) {
  type(keyField, "pasted");
  valueField->setFocus();
  QTest::keyClicks(valueField, "\"ab");
  QApplication::clipboard()->setText(QString(20'000, 'p'));
  valueField->setCursorPosition(2);  // between "a" and "b"
  QTest::keyClick(valueField, Qt::Key_V, Qt::ControlModifier);
  const std::string expected = "\"a" + std::string(20'000, 'p') + "b";
  EXPECT_EQ(toUTF8(document->editNewValue->stringValue()), expected);
  EXPECT_TRUE(valueNote->isVisible());
  EXPECT_EQ(valueNote->text(),
            "20,003 characters; the field shows the first 10,000. Typing or pasting replaces all of it.");
  QTest::keyClick(valueField, Qt::Key_Return);
  EXPECT_EQ(storedValue(u"pasted"), expected);

  // A long key shows the same way, with its own note.
  QApplication::clipboard()->setText(QString(10'001, 'k'));
  keyField->setFocus();
  keyField->selectAll();
  QTest::keyClick(keyField, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(document->editNewKey->stringValue(), Text(10'001, u'k'));
  EXPECT_TRUE(keyNote->isVisible());
  EXPECT_EQ(keyNote->text(),
            "10,001 characters; the field shows the first 10,000. Typing or pasting replaces all of it.");
}

}  // namespace
}  // namespace trellwick
