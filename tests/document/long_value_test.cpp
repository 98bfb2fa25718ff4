// A value too long for a field to lay out: the field shows its beginning with a note under it, holds
// it whole for Add or Replace and the save, and an edit replaces all of it. On the real window, with
// a user's clicks and keys.

#include <QClipboard>
#include <QLabel>
#include <functional>
#include <memory>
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

// The field's undo takes every replacement of a long value back to the whole value, which the field
// then shows by its beginning as before, so that Return sets the whole value again and never an empty
// or a cut one; its redo replaces it again. Neither touches the entries, and Return gives the field's
// undo afresh, so that Ctrl+Z then takes back the Add or Replace.
TEST_F(LongValueTest, UndoingAReplacementGivesBackTheWholeValueThatReturnThenSets) {
  ASSERT_NO_FATAL_FAILURE(loadMainMenu());
  ASSERT_NE(open("undo.vmx", "annotation = " + kLongValue + "\nmemsize = \"4096\"\n"), nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  valueNote = window->findChild<QLabel*>("editNewValueNote");
  const QString whole = QString::fromStdString(kLongValue);
  const QString otherLong(20'000, 'p');
  const auto keys = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    return [=](QLineEdit* field) { QTest::keyClick(field, key, modifiers); };
  };
  const auto ctrlZ = keys(Qt::Key_Z, Qt::ControlModifier);
  // As the field's own context menu undoes: QLineEdit's undo, called by no command of the window.
  const auto contextMenuUndo = [](QLineEdit* field) {
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    for (QAction* item : menu->actions())
      if (item->text().startsWith("&Undo") && item->isEnabled()) item->trigger();
  };
  const struct {
    const char* rule;
    QString clipboard;
    std::function<void(QLineEdit*)> edit;
    QString replaced;  // the field's whole text after the edit
    std::function<void(QLineEdit*)> undo;
  } cases[] = {
      {"typed characters", "", [](QLineEdit* f) { QTest::keyClicks(f, "x1"); }, "x1", ctrlZ},
      {"typed characters, undone from the field's context menu", "",
       [](QLineEdit* f) { QTest::keyClicks(f, "x1"); }, "x1", contextMenuUndo},
      {"Backspace", "", keys(Qt::Key_Backspace), "", ctrlZ},
      {"the Delete key", "", keys(Qt::Key_Delete), "", ctrlZ},
      {"the Edit menu's Delete", "", [this](QLineEdit*) { choose("delete:"); }, "", ctrlZ},
      {"Cut", "", keys(Qt::Key_X, Qt::ControlModifier), "", ctrlZ},
      {"a paste", "\"pasted\"", keys(Qt::Key_V, Qt::ControlModifier), "\"pasted\"", ctrlZ},
      {"a paste of another long text", otherLong, keys(Qt::Key_V, Qt::ControlModifier), otherLong, ctrlZ},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    QApplication::clipboard()->setText(c.clipboard.isEmpty() ? "unused" : c.clipboard);
    clickLongValue();
    valueField->setFocus();
    c.edit(valueField);
    ASSERT_EQ(QString::fromStdU16String(document->editNewValue->stringValue()), c.replaced);
    EXPECT_EQ(shownCommand("undo:"), "Undo") << "the field's own";
    const bool marked = edited();

    const struct {
      const char* after;
      std::function<void(QLineEdit*)> keys;
      const QString& value;
    } steps[] = {
        {"the undo", c.undo, whole},
        {"Ctrl+Shift+Z", keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), c.replaced},
        {"Ctrl+Z", ctrlZ, whole},
    };
    for (const auto& step : steps) {
      step.keys(valueField);
      EXPECT_EQ(QString::fromStdU16String(document->editNewValue->stringValue()), step.value) << step.after;
      const bool isLong = step.value.size() > 10'000;
      EXPECT_EQ(valueField->text(), isLong ? step.value.left(10'000) : step.value) << step.after;
      EXPECT_EQ(valueField->isReadOnly(), isLong) << step.after;
      EXPECT_EQ(valueNote->isVisible(), isLong) << step.after;
      EXPECT_EQ(storedValue(u"annotation"), kLongValue) << step.after << ": the entries are untouched";
      EXPECT_EQ(edited(), marked) << step.after;
    }
    EXPECT_EQ(valueNote->text(), kNote);
    EXPECT_EQ(shownCommand("redo:"), "Redo") << "the field's own";

    QTest::keyClick(valueField, Qt::Key_Return);
    EXPECT_EQ(storedValue(u"annotation"), kLongValue);
    EXPECT_EQ(toUTF8(document->editNewValue->stringValue()), kLongValue);
    EXPECT_EQ(shownCommand("undo:"), "Undo (disabled)") << "the value the entry holds: no step";
    EXPECT_EQ(shownCommand("redo:"), "Redo (disabled)");
  }
  EXPECT_TRUE(answerer.shown().empty());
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
  // The field's undo gives back the short text, then takes back the typing; its redo goes forward again.
  const struct {
    const char* after;
    Qt::KeyboardModifiers modifiers;  // with Z
    std::string value;
  } steps[] = {
      {"an undo", Qt::ControlModifier, "\"ab"},
      {"another", Qt::ControlModifier, ""},
      {"a redo", Qt::ControlModifier | Qt::ShiftModifier, "\"ab"},
      {"another", Qt::ControlModifier | Qt::ShiftModifier, expected},
  };
  for (const auto& step : steps) {
    QTest::keyClick(valueField, Qt::Key_Z, step.modifiers);
    EXPECT_EQ(toUTF8(document->editNewValue->stringValue()), step.value) << step.after;
    EXPECT_EQ(valueNote->isVisible(), step.value == expected) << step.after;
  }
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
