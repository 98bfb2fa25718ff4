// Copy, Cut and Paste of entries through the clipboard, with the keyboard in the table: the lines
// that Copy puts there, what Paste makes of a text (settings, comments, lines that are not settings,
// nothing to paste), one step each that Undo takes back, on the real window with its main menu.

#include <QClipboard>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

constexpr const char* kFourEntries = "b = \"2\"\na = \"1\"\nc = \"3\"\nd.x = \"# not = a \"\"comment\"\"\"\n";

class ClipboardTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VMXEditorTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(loadMainMenu());
    ASSERT_NE(open("four.vmx", kFourEntries), nullptr);
    QApplication::clipboard()->clear();
  }
  static std::string clipboard() { return QApplication::clipboard()->text().toStdString(); }
  static void setClipboard(const QString& text) { QApplication::clipboard()->setText(text); }
  // Clicks `row` with the modifiers that extend a selection: Ctrl adds a row, Shift a range.
  void clickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
    table->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers,
                      table->visualRect(table->model()->index(row, 0)).center());
  }
  std::vector<std::string> keysOf(const std::vector<Text>& keys) const {
    std::vector<std::string> shown;
    for (const Text& key : keys) shown.push_back(toUTF8(key));
    return shown;
  }
  std::vector<std::string> selectedKeys() const { return keysOf(document->selectedKeys()); }
  std::string storedValue(const std::u16string& key) const {
    const TextView* value = document->vmxKeyValues().objectForKey(key);
    return value ? toUTF8(*value) : "<absent>";
  }
  // Every entry as "key=value", sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> all;
    for (std::size_t i = 0; i < document->vmxKeyValues().count(); ++i) {
      const TextView key = *document->ithKey(static_cast<std::int64_t>(i));
      all.push_back(toUTF8(key) + "=" + toUTF8(*document->vmxKeyValues().objectForKey(key)));
    }
    return all;
  }
  std::vector<std::string> asOpened() const {
    return {"a=\"1\"", "b=\"2\"", "c=\"3\"", "d.x=\"# not = a \"\"comment\"\"\""};
  }
};

// Rows: a, b, c, d.x. The clipboard holds what a save writes for the selected entries, in the table's
// order, and Copy changes nothing.
TEST_F(ClipboardTest, CopyPutsTheSelectedEntriesOnTheClipboardAsTheLinesASaveWrites) {
  QLineEdit* filter = window->findChild<QLineEdit*>("entryFilter");
  const struct {
    const char* rule;
    std::function<void()> select;
    std::string copied;
  } cases[] = {
      {"one row", [&] { clickRow(1); }, "b = \"2\"\n"},
      {"a row with =, # and quotation marks in its value", [&] { clickRow(3); },
       "d.x = \"# not = a \"\"comment\"\"\"\n"},
      {"rows added to the selection, in the table's order",
       [&] {
         clickRow(2);
         clickRow(0, Qt::ControlModifier);
       },
       "a = \"1\"\nc = \"3\"\n"},
      {"a range",
       [&] {
         clickRow(0);
         clickRow(2, Qt::ShiftModifier);
       },
       "a = \"1\"\nb = \"2\"\nc = \"3\"\n"},
      {"every row shown by the filter, none of those it hides",
       [&] {
         type(filter, "c");
         table->setFocus();
         choose("selectAll:");
       },
       "c = \"3\"\nd.x = \"# not = a \"\"comment\"\"\"\n"},
  };
  for (const auto& c : cases) {
    c.select();
    table->setFocus();
    choose("copy:");
    EXPECT_EQ(clipboard(), c.copied) << c.rule;
  }
  EXPECT_EQ(entries(), asOpened());
  EXPECT_FALSE(document->isDocumentEdited());

  // Ctrl+C in the table copies as the menu does.
  type(filter, "");
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  clickRow(0);
  QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard(), "a = \"1\"\n");
}

TEST_F(ClipboardTest, CutCopiesThenRemovesTheSelectedEntriesAsOneStep) {
  clickRow(1);
  clickRow(3, Qt::ControlModifier);
  choose("cut:");
  EXPECT_EQ(clipboard(), "b = \"2\"\nd.x = \"# not = a \"\"comment\"\"\"\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"a=\"1\"", "c=\"3\""}));
  EXPECT_EQ(document->editTable->selectedRow(), -1);
  EXPECT_EQ(keyField->text(), "");
  EXPECT_TRUE(edited());
  EXPECT_EQ(shownCommand("undo:"), "Undo Cut");

  choose("undo:");
  EXPECT_EQ(entries(), asOpened());
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_EQ(selectedKeys(), (std::vector<std::string>{"b", "d.x"})) << "the entries come back selected";
  EXPECT_EQ(clipboard(), "b = \"2\"\nd.x = \"# not = a \"\"comment\"\"\"\n") << "Undo leaves the clipboard";

  // Cut and paste again is a move that leaves the entries as they were.
  choose("cut:");
  choose("paste:");
  EXPECT_EQ(entries(), asOpened());
}

// Each setting of the text is set as Add or Replace sets it, all of them one step; the settings
// pasted are selected and the fields show the first.
TEST_F(ClipboardTest, PasteSetsEachSettingAsAddOrReplaceDoesInOneStepThatUndoTakesBack) {
  setClipboard(
      "# from another machine\r\n"
      "\r\n"
      "   b   =   \"20\"   \r\n"
      "B = \"upper\"\n"
      "new.key = \"x\" # kept, as a file keeps it\n"
      "new.key = \"y\"\n"
      "= \"empty key\"\n");
  clickRow(0);
  choose("paste:");
  EXPECT_TRUE(answerer.shown().empty());
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"=\"empty key\"", "a=\"1\"", "B=\"upper\"", "b=\"20\"", "c=\"3\"",
                                      "d.x=\"# not = a \"\"comment\"\"\"", "new.key=\"y\""}));
  EXPECT_EQ(selectedKeys(), (std::vector<std::string>{"", "B", "b", "new.key"}));
  EXPECT_EQ(keyField->text(), "");
  EXPECT_EQ(valueField->text(), "\"empty key\"") << "the fields show the first pasted entry";
  EXPECT_TRUE(edited());
  EXPECT_EQ(shownCommand("undo:"), "Undo Paste");

  choose("undo:");
  EXPECT_EQ(entries(), asOpened()) << "b has its old value again, the added entries are gone";
  EXPECT_FALSE(document->isDocumentEdited());
  choose("redo:");
  EXPECT_EQ(storedValue(u"b"), "\"20\"");
  EXPECT_EQ(storedValue(u"new.key"), "\"y\"");
  EXPECT_TRUE(edited());

  // A paste while the filter hides some of the pasted entries selects those it shows.
  type(window->findChild<QLineEdit*>("entryFilter"), "keep");
  setClipboard("kept = \"keep\"\nhidden = \"1\"\n");
  table->setFocus();
  choose("paste:");
  EXPECT_EQ(storedValue(u"hidden"), "\"1\"");
  EXPECT_EQ(selectedKeys(), (std::vector<std::string>{"kept"}));
}

// Lines that are not settings are counted: one question names how many and the first; "Paste the
// Rest" pastes the settings, "Cancel" nothing.
TEST_F(ClipboardTest, LinesThatAreNotSettingsAreCountedInOneQuestion) {
  const QString many =
      "Settings copied from a mail:\n"
      "memsize = \"4096\"\n"
      "  -- end of settings --  \n"
      "# a comment is no such line\n"
      "guestOS = \"other\"\n"
      "thanks\n";
  const struct {
    const char* rule;
    QString text;
    QString answer;
    QString informative;
    std::vector<std::string> entries;  // afterwards
    int changes;
  } cases[] = {
      {"three such lines, pasting the rest",
       many,
       "Paste the Rest",
       "3 lines of the pasted text are not settings, such as: 'Settings copied from a mail:'. The other "
       "lines can be pasted without them.",
       {"a=\"1\"", "guestOS=\"other\"", "memsize=\"4096\""},
       2},
      {"three such lines, cancelled",
       many,
       "Cancel",
       "3 lines of the pasted text are not settings, such as: 'Settings copied from a mail:'. The other "
       "lines can be pasted without them.",
       {"a=\"1\""},
       0},
      {"one such line, trimmed and shown as it is",
       "memsize = \"4096\"\n   %s and '%d'   \n",
       "Paste the Rest",
       "1 line of the pasted text is not a setting: '%s and '%d''. The other lines can be pasted without it.",
       {"a=\"1\"", "memsize=\"4096\""},
       1},
  };
  int n = 0;
  for (const auto& c : cases) {
    ASSERT_NE(open(QString("lines%1.vmx").arg(n++), "a = \"1\"\n"), nullptr);
    setClipboard(c.text);
    answerer.pressButton(c.answer);
    table->setFocus();
    choose("paste:");
    ASSERT_EQ(answerer.shown().size(), static_cast<std::size_t>(n)) << c.rule;
    const auto& shown = answerer.shown().back();
    EXPECT_EQ(shown.text, "Some lines are not settings") << c.rule;
    EXPECT_EQ(shown.informativeText, c.informative) << c.rule;
    EXPECT_EQ(shown.buttons, (QStringList{"Paste the Rest", "Cancel"})) << c.rule;
    EXPECT_EQ(entries(), c.entries) << c.rule;
    EXPECT_EQ(edited(), c.changes > 0) << c.rule;
  }
}

TEST_F(ClipboardTest, ATextWithoutASettingPastesNothingAndSaysSo) {
  for (const QString& text : {QString("# only a comment\n\n   \n"), QString("just some words\nand more")}) {
    setClipboard(text);
    answerer.pressButton("OK");
    table->setFocus();
    choose("paste:");
    ASSERT_FALSE(answerer.shown().empty()) << text.toStdString();
    EXPECT_EQ(answerer.shown().back().text, "Nothing to paste");
    EXPECT_EQ(answerer.shown().back().informativeText,
              "The clipboard holds no settings. Settings paste as the lines of a vmx file hold them, one a "
              "line, such as bios.bootDelay = \"5000\".");
  }
  EXPECT_EQ(answerer.shown().size(), 2u) << "no question about the lines that are not settings";
  EXPECT_EQ(entries(), asOpened());
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_EQ(shownCommand("undo:"), "Undo (disabled)");
}

// What one window copies, another pastes as the same entries, whatever they hold.
TEST_F(ClipboardTest, EntriesCopiedFromOneWindowPasteIntoAnotherAsTheyWere) {
  const std::string odd =
      " = \"the empty key\"\n"
      "caf\xC3\xA9.\xF0\x9F\x98\x80 = \"\xE2\x82\xAC\"\n"
      "spaces inside = \"  a  b  \"\n"
      "value.empty =\n"
      "hash = #\n";
  ASSERT_NE(open("odd.vmx", odd), nullptr);
  VMXEditor* from = document;
  choose("selectAll:");
  table->setFocus();
  choose("copy:");
  const std::vector<std::string> copied = entries();

  ASSERT_NE(open("into.vmx", "a = \"1\"\n"), nullptr);
  ASSERT_NE(document, from);
  table->setFocus();
  choose("paste:");
  EXPECT_TRUE(answerer.shown().empty());
  std::vector<std::string> pasted = entries();
  pasted.erase(std::find(pasted.begin(), pasted.end(), "a=\"1\""));
  EXPECT_EQ(pasted, copied);
}

}  // namespace
}  // namespace trellwick
