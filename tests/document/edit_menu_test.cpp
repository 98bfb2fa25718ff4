// The Edit menu and Revert to Saved in the File menu: the commands' titles and when they can act,
// the keyboard focus in a text field or in the table deciding where a command goes, and the table's
// keys (the arrow keys moving the fields with the selection, the Delete key), on the real window
// with its main menu.

#include <QClipboard>
#include <functional>
#include <string>
#include <vector>

#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

constexpr const char* kThreeEntries = "b = \"2\"\na = \"1\"\nc = \"3\"\n";

// VMXEditor, counting how often its commands are asked whether they can act.
class CountingValidations : public VMXEditor {
 public:
  bool validateUserInterfaceItem(UserInterfaceItem& item) override {
    ++validations;
    return VMXEditor::validateUserInterfaceItem(item);
  }
  int validations = 0;
};

class EditMenuTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VMXEditorTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(loadMainMenu());
    ASSERT_NE(open("three.vmx", kThreeEntries), nullptr);
  }
  // What the Edit menu shows, in its order; then Revert to Saved.
  QStringList shownMenu() const {
    QStringList shown;
    for (const char* action :
         {"undo:", "redo:", "cut:", "copy:", "paste:", "delete:", "selectAll:", "revertDocumentToSaved:"})
      shown << shownCommand(action);
    return shown;
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> shown;
    for (const std::string& row : shownRows()) shown.push_back(row.substr(0, row.find('=')));
    return shown;
  }
};

TEST_F(EditMenuTest, TheEditMenuFollowsTheFileMenuWithItsCommandsAndKeys) {
  QStringList menus;
  for (QAction* menu : window->menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Help"}));
  QMenu* edit = window->menuBar()->actions()[1]->menu();
  QStringList items;
  for (QAction* item : edit->actions())
    items << (item->isSeparator() ? "-" : item->property("action").toString());
  EXPECT_EQ(items, (QStringList{"undo:", "redo:", "-", "cut:", "copy:", "paste:", "delete:", "-",
                                "selectAll:", "-", "performFindPanelAction:"}));
  const struct {
    const char* action;
    QList<QKeySequence> keys;
  } cases[] = {
      {"undo:", {QKeySequence("Ctrl+Z")}},
      {"redo:", {QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}},
      {"cut:", {QKeySequence("Ctrl+X")}},
      {"copy:", {QKeySequence("Ctrl+C")}},
      {"paste:", {QKeySequence("Ctrl+V")}},
      {"delete:", {QKeySequence(Qt::Key_Delete)}},
      {"selectAll:", {QKeySequence("Ctrl+A")}},
      {"performFindPanelAction:", {QKeySequence("Ctrl+F")}},
  };
  for (const auto& c : cases)
    for (const QKeySequence& key : c.keys)
      EXPECT_TRUE(command(c.action)->shortcuts().contains(key))
          << c.action << " " << key.toString().toStdString();
  QStringList file;
  for (QAction* item : window->menuBar()->actions()[0]->menu()->actions())
    if (!item->isSeparator()) file << QString(item->text()).remove('&');
  EXPECT_EQ(file, (QStringList{"Open…", "Open Recent", "Save", "Save As…", "Revert to Saved",
                               "Reopen with Encoding", "Close", "Quit"}));
}

// Each command can be chosen exactly when it can act, and Undo and Redo name their step.
TEST_F(EditMenuTest, TheCommandsAreEnabledWhenTheyCanActAndNameTheirStep) {
  const struct {
    const char* state;
    std::function<void()> act;
    QStringList shown;
  } states[] = {
      {"as opened",
       [] {},
       {"Undo (disabled)", "Redo (disabled)", "Cut (disabled)", "Copy (disabled)", "Paste (disabled)",
        "Delete (disabled)", "Select All", "Revert to Saved (disabled)"}},
      {"a row selected",
       [&] { clickRow(1); },
       {"Undo (disabled)", "Redo (disabled)", "Cut", "Copy", "Paste (disabled)", "Delete", "Select All",
        "Revert to Saved (disabled)"}},
      {"an entry added",
       [&] { add("d", "\"4\""); },
       {"Undo Add or Replace", "Redo (disabled)", "Cut", "Copy", "Paste (disabled)", "Delete", "Select All",
        "Revert to Saved"}},
      {"text on the clipboard",
       [] { QApplication::clipboard()->setText("not even a setting"); },
       {"Undo Add or Replace", "Redo (disabled)", "Cut", "Copy", "Paste", "Delete", "Select All",
        "Revert to Saved"}},
      {"on the Presets tab the table's commands cannot act",
       [&] { switchToTab(1); },
       {"Undo Add or Replace", "Redo (disabled)", "Cut (disabled)", "Copy (disabled)", "Paste",
        "Delete (disabled)", "Select All (disabled)", "Revert to Saved"}},
      {"a preset picked",
       [&] {
         pick(popUp("preconfigAbsMouse"), 0);
         QApplication::clipboard()->clear();
       },
       {"Undo Preset", "Redo (disabled)", "Cut (disabled)", "Copy (disabled)", "Paste (disabled)",
        "Delete (disabled)", "Select All (disabled)", "Revert to Saved"}},
      {"undone twice, back at the file as read",
       [&] {
         switchToTab(0);
         choose("undo:");
         choose("undo:");
       },
       {"Undo (disabled)", "Redo Add or Replace", "Cut (disabled)", "Copy (disabled)", "Paste (disabled)",
        "Delete (disabled)", "Select All", "Revert to Saved (disabled)"}},
      {"every row deleted",
       [&] {
         choose("selectAll:");
         choose("delete:");
       },
       {"Undo Delete", "Redo (disabled)", "Cut (disabled)", "Copy (disabled)", "Paste (disabled)",
        "Delete (disabled)", "Select All (disabled)", "Revert to Saved"}},
  };
  QApplication::clipboard()->clear();
  for (const auto& state : states) {
    state.act();
    table->setFocus();
    EXPECT_EQ(shownMenu(), state.shown) << state.state;
  }
  EXPECT_TRUE(keys().empty());
}

// With the keyboard in a text field the commands act on its text, as in any text editor, and ask
// nothing of the document; with the keyboard in the table they act on the entries.
TEST_F(EditMenuTest, TheCommandsGoToTheTextFieldThatHasTheKeyboardElseToTheDocument) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  add("d", "\"4\"");
  ASSERT_EQ(keys(), (std::vector<std::string>{"a", "b", "c", "d"}));

  // Typing in the Key field, then Ctrl+Z: the typing goes, the entries stay.
  keyField->setFocus();
  keyField->end(false);
  QTest::keyClicks(keyField, "ef");
  ASSERT_EQ(keyField->text(), "def");
  EXPECT_EQ(shownCommand("undo:"), "Undo") << "the field's own undo";
  QTest::keyClick(keyField, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(keyField->text(), "d");
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Redo, Select All, Copy, Cut and Paste from the menu act on the field.
  choose("redo:");
  EXPECT_EQ(keyField->text(), "def");
  EXPECT_EQ(shownCommand("copy:"), "Copy (disabled)") << "nothing selected in the field";
  choose("selectAll:");
  EXPECT_EQ(keyField->selectedText(), "def");
  EXPECT_EQ(document->editTable->selectedRowIndexes(), IndexSet{3}) << "the table's selection stays";
  choose("copy:");
  EXPECT_EQ(QApplication::clipboard()->text(), "def");
  choose("cut:");
  EXPECT_EQ(keyField->text(), "");
  choose("paste:");
  choose("paste:");
  EXPECT_EQ(keyField->text(), "defdef");
  keyField->setSelection(0, 3);
  QTest::keyClick(keyField, Qt::Key_Delete);
  EXPECT_EQ(keyField->text(), "def") << "the Delete key deletes the field's selected text";
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "b", "c", "d"})) << "and no entry";
  EXPECT_TRUE(answerer.shown().empty());

  // The filter field too: its undo filters again.
  QLineEdit* filter = window->findChild<QLineEdit*>("entryFilter");
  type(filter, "b");
  ASSERT_EQ(keys(), (std::vector<std::string>{"b"}));
  choose("undo:");
  EXPECT_EQ(filter->text(), "");
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "b", "c", "d"}));

  // In the table, Ctrl+Z undoes the addition and Ctrl+Y, Ctrl+Shift+Z redo it.
  table->setFocus();
  QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "b", "c"}));
  QTest::keyClick(table, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
  QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
  // Ctrl+A selects every row, and the fields show the current one.
  QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(document->editTable->selectedRowIndexes(), (IndexSet{0, 1, 2, 3}));
}

// What Delete removes is what the fields show, however the selection got where it is: the arrow keys
// move the fields with the selection, an entry added with Return is selected, and the Delete key in
// the table, Alt+D and the Delete button remove that entry.
TEST_F(EditMenuTest, TheFieldsFollowTheSelectionAndDeleteRemovesTheEntryTheyShow) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  enum Step { kClick, kKey, kTypeAndReturn };
  const struct {
    const char* step;
    Step kind;
    int row;  // clicked
    int key;
    Qt::KeyboardModifiers modifiers;
    QString typedKey;  // added with Return
    QString shownKey;  // in the Key field afterwards
    std::vector<std::string> keys;
  } steps[] = {
      {"a click shows its row", kClick, 0, 0, {}, "", "a", {"a", "b", "c"}},
      {"Down moves the fields along", kKey, 0, Qt::Key_Down, {}, "", "b", {"a", "b", "c"}},
      {"the Delete key removes the row the fields show", kKey, 0, Qt::Key_Delete, {}, "", "c", {"a", "c"}},
      {"Up moves the fields back", kKey, 0, Qt::Key_Up, {}, "", "a", {"a", "c"}},
      {"Return adds an entry and selects it", kTypeAndReturn, 0, 0, {}, "zz", "zz", {"a", "c", "zz"}},
      {"Alt+D removes the added entry, not the one selected before",
       kKey,
       0,
       Qt::Key_D,
       Qt::AltModifier,
       "",
       "c",
       {"a", "c"}},
      {"Shift+Up selects two rows, the fields the one moved to",
       kKey,
       0,
       Qt::Key_Up,
       Qt::ShiftModifier,
       "",
       "a",
       {"a", "c"}},
      {"the Delete key removes both", kKey, 0, Qt::Key_Delete, {}, "", "", {}},
  };
  for (const auto& step : steps) {
    switch (step.kind) {
      case kClick:
        clickRow(step.row);
        break;
      case kKey: {
        // Alt+D where the keyboard is, after Return in the Value field; the other keys in the table.
        if (step.modifiers != Qt::AltModifier) table->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(step.key), step.modifiers);
        // A button's Alt key clicks it a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !deleteButton->isDown(); })) << step.step;
        break;
      }
      case kTypeAndReturn:
        type(keyField, step.typedKey);
        type(valueField, "\"9\"");
        QTest::keyClick(valueField, Qt::Key_Return);
        break;
    }
    QApplication::processEvents();
    EXPECT_EQ(keyField->text(), step.shownKey) << step.step;
    const TextView* selected = document->keyOfRow(document->editTable->selectedRow());
    EXPECT_EQ(selected ? QString::fromStdU16String(Text(*selected)) : QString(), step.shownKey) << step.step;
    std::vector<std::string> keys;
    for (const std::string& row : shownRows()) keys.push_back(row.substr(0, row.find('=')));
    EXPECT_EQ(keys, step.keys) << step.step;
  }
}

TEST_F(EditMenuTest, AFilterThatHidesTheSelectedRowClearsTheSelectionAndTheFields) {
  QLineEdit* filter = window->findChild<QLineEdit*>("entryFilter");
  clickRow(1);  // b
  type(filter, "\"");
  EXPECT_EQ(document->editTable->selectedRow(), 1) << "shown still";
  EXPECT_EQ(keyField->text(), "b");
  type(filter, "3");
  EXPECT_EQ(document->editTable->selectedRow(), -1);
  EXPECT_EQ(keyField->text(), "");
  EXPECT_EQ(valueField->text(), "");
  EXPECT_EQ(shownCommand("delete:"), "Delete (disabled)");
  table->setFocus();
  QTest::keyClick(table, Qt::Key_Delete);
  EXPECT_EQ(document->vmxKeyValues().count(), 3u);
  // A filter that keeps the selected row shown leaves the fields as the user typed them.
  clickRow(0);  // c
  type(keyField, "typed");
  type(filter, "");
  EXPECT_EQ(keyField->text(), "typed");
  EXPECT_EQ(document->editTable->selectedRow(), 2) << "c, among every entry";
}

// The commands are asked whether they can act when a menu is about to show and when one is chosen
// or its key pressed, once; typing and moving about ask nothing.
TEST_F(EditMenuTest, CommandsAreAskedWhenAMenuShowsOrOneIsChosenAndNotAtEveryKey) {
  setResourceClasses(
      {.delegates = {}, .documents = {{"CountingValidations", makeInstance<CountingValidations>}}});
  controller().setDocumentTypes(
      {DocumentType{"Virtual machine configuration", "CountingValidations", {"vmx"}, {}}});
  ASSERT_NE(open("counted.vmx", kThreeEntries), nullptr);
  auto* counting = dynamic_cast<CountingValidations*>(document);
  ASSERT_NE(counting, nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  counting->validations = 0;
  type(keyField, "memsize");
  type(valueField, "\"4096\"");
  clickRow(0);
  QTest::keyClick(table, Qt::Key_Down);
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(counting->validations, 0) << "typing and moving ask no command";

  type(keyField, "added");
  type(valueField, "\"1\"");
  QTest::keyClick(valueField, Qt::Key_Return);
  counting->validations = 0;
  QTest::keyClick(valueField, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "b", "c"})) << "Ctrl+Z took the addition back";
  EXPECT_EQ(counting->validations, 1) << "the key's command asked once";

  counting->validations = 0;
  EXPECT_EQ(shownCommand("redo:"), "Redo Add or Replace");
  EXPECT_GT(counting->validations, 0) << "the menu about to show asks its commands";
}

}  // namespace
}  // namespace trellwick
