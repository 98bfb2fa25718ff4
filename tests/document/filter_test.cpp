// The filter above the entry table: the rows it lets through, the count line under it, Ctrl+F and
// Escape, and clicks, additions and deletions on the rows it shows, on the real window with a user's
// keys and clicks.

#include <QClipboard>
#include <QLabel>
#include <QToolButton>
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

// Sorted: displayName, ethernet0.present, ethernet0.virtualDev, floppy0.present, guestOS, memsize.
constexpr const char* kMachine =
    "ethernet0.present = \"TRUE\"\n"
    "ethernet0.virtualDev = \"vmxnet3\"\n"
    "floppy0.present = \"FALSE\"\n"
    "guestOS = \"debian12-64\"\n"
    "memsize = \"4096\"\n"
    "displayName = \"Build server\"\n";

class FilterTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    VMXEditorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(loadMainMenu());  // Ctrl+F is the Find command's
    openMachine("machine.vmx");
  }
  void openMachine(const QString& name) {
    ASSERT_NE(open(name, kMachine), nullptr);
    filterField = window->findChild<QLineEdit*>("entryFilter");
    countLine = window->findChild<QLabel*>("entryFilterCount");
    ASSERT_NE(filterField, nullptr);
    ASSERT_NE(countLine, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }
  // The keys of the rows shown, in order.
  std::vector<std::string> shownKeys() const {
    std::vector<std::string> keys;
    for (const std::string& row : shownRows()) keys.push_back(row.substr(0, row.find('=')));
    return keys;
  }
  // What the line under the filter says; empty when it is hidden.
  std::string countShown() const { return countLine->isVisible() ? countLine->text().toStdString() : ""; }
  bool stored(const std::u16string& key) const {
    return document->vmxKeyValues().objectForKey(key) != nullptr;
  }

  QLineEdit* filterField = nullptr;
  QLabel* countLine = nullptr;
};

TEST_F(FilterTest, TheTableShowsTheEntriesWhoseKeyOrValueHoldsTheTextIgnoringCase) {
  const std::vector<std::string> every{"displayName",     "ethernet0.present", "ethernet0.virtualDev",
                                       "floppy0.present", "guestOS",           "memsize"};
  EXPECT_EQ(shownKeys(), every);
  EXPECT_EQ(countShown(), "") << "no count without a filter";
  const struct {
    const char* rule;
    QString text;
    std::vector<std::string> keys;
    std::string count;
  } cases[] = {
      {"a part of keys", "present", {"ethernet0.present", "floppy0.present"}, "2 of 6 entries"},
      {"a key in other letter case", "VIRTUALdev", {"ethernet0.virtualDev"}, "1 of 6 entries"},
      {"a part of a value", "vmxnet", {"ethernet0.virtualDev"}, "1 of 6 entries"},
      {"a value in other letter case", "BUILD SERVER", {"displayName"}, "1 of 6 entries"},
      {"a value's quotation marks are part of it", "64\"", {"guestOS"}, "1 of 6 entries"},
      {"a key or a value", "e", every, "6 of 6 entries"},
      {"no entry holds it", "usb", {}, "0 of 6 entries"},
      {"no match across the key and the value", "memsize\"", {}, "0 of 6 entries"},
      {"emptied, every entry again", "", every, ""},
  };
  for (const auto& c : cases) {
    type(filterField, c.text);
    EXPECT_EQ(shownKeys(), c.keys) << c.rule;
    EXPECT_EQ(document->editTable->numberOfRows(), static_cast<int>(c.keys.size())) << c.rule;
    EXPECT_EQ(countShown(), c.count) << c.rule;
  }
  EXPECT_FALSE(document->isDocumentEdited()) << "filtering changes nothing in the file";
}

// Clicks, additions and deletions while the filter shows "present": ethernet0.present and
// floppy0.present, which ethernet0.virtualDev divides in the store's order.
TEST_F(FilterTest, ClickAddAndDeleteActOnTheEntriesShown) {
  enum Step { kNone, kAdd, kDelete };
  const struct {
    const char* rule;
    QString filter;
    int clicked;  // the shown row clicked first; -1 none
    Step step;
    QString key, value;  // what is added
    std::vector<std::string> keysAfter;
    int selectedAfter;
    QString keyFieldAfter, valueFieldAfter;
    std::string countAfter;
  } cases[] = {
      {"a click fills the fields with the shown row's entry",
       "present",
       1,
       kNone,
       "",
       "",
       {"ethernet0.present", "floppy0.present"},
       1,
       "floppy0.present",
       "\"FALSE\"",
       "2 of 6 entries"},
      {"an added entry that does not match stays hidden",
       "present",
       -1,
       kAdd,
       "usb.enable",
       "\"TRUE\"",
       {"ethernet0.present", "floppy0.present"},
       -1,
       "usb.enable",
       "\"TRUE\"",
       "2 of 7 entries"},
      {"an added entry that matches shows in sorted place, selected",
       "present",
       -1,
       kAdd,
       "Ethernet1.present",
       "\"TRUE\"",
       {"ethernet0.present", "Ethernet1.present", "floppy0.present"},
       1,
       "Ethernet1.present",
       "\"TRUE\"",
       "3 of 7 entries"},
      {"a replaced value that no longer matches hides its entry",
       "true",
       -1,
       kAdd,
       "ethernet0.present",
       "\"FALSE\"",
       {},
       -1,
       "ethernet0.present",
       "\"FALSE\"",
       "0 of 6 entries"},
      {"an addition selects its entry in place of the one clicked",
       "present",
       1,
       kAdd,
       "ethernet0.pciSlotNumber",
       "\"present\"",
       {"ethernet0.pciSlotNumber", "ethernet0.present", "floppy0.present"},
       0,
       "ethernet0.pciSlotNumber",
       "\"present\"",
       "3 of 7 entries"},
      {"deleting the first shown row selects the shown entry that followed",
       "present",
       0,
       kDelete,
       "",
       "",
       {"floppy0.present"},
       0,
       "floppy0.present",
       "\"FALSE\"",
       "1 of 5 entries"},
      {"deleting the last shown row selects the shown row before it",
       "present",
       1,
       kDelete,
       "",
       "",
       {"ethernet0.present"},
       0,
       "ethernet0.present",
       "\"TRUE\"",
       "1 of 5 entries"},
      {"deleting the only shown row leaves none selected and the fields empty",
       "floppy",
       0,
       kDelete,
       "",
       "",
       {},
       -1,
       "",
       "",
       "0 of 5 entries"},
  };
  int n = 0;
  for (const auto& c : cases) {
    openMachine(QString("actions%1.vmx").arg(n++));
    type(filterField, c.filter);
    const std::vector<std::string> before = shownKeys();
    const std::u16string clickedKey =
        c.clicked >= 0
            ? QString::fromStdString(before.at(static_cast<std::size_t>(c.clicked))).toStdU16String()
            : u"";
    if (c.clicked >= 0) clickRow(c.clicked);
    if (c.step == kAdd) add(c.key, c.value);
    if (c.step == kDelete) clickDelete();
    EXPECT_EQ(shownKeys(), c.keysAfter) << c.rule;
    EXPECT_EQ(document->editTable->selectedRow(), c.selectedAfter) << c.rule;
    EXPECT_EQ(keyField->text(), c.keyFieldAfter) << c.rule;
    EXPECT_EQ(valueField->text(), c.valueFieldAfter) << c.rule;
    EXPECT_EQ(countShown(), c.countAfter) << c.rule;
    EXPECT_EQ(edited(), c.step != kNone) << c.rule;
    if (c.step == kDelete) {
      EXPECT_FALSE(stored(clickedKey)) << c.rule << ": the clicked entry goes";
      EXPECT_EQ(document->vmxKeyValues().count(), 5u) << c.rule << ": and no other";
    }
    if (c.step == kAdd) {
      EXPECT_EQ(*document->vmxKeyValues().objectForKey(c.key.toStdU16String()), c.value.toStdU16String())
          << c.rule;
      // Emptied, the filter shows every entry, the added one included.
      type(filterField, "");
      EXPECT_EQ(document->editTable->numberOfRows(), static_cast<int>(document->vmxKeyValues().count()))
          << c.rule;
      const std::vector<std::string> keys = shownKeys();
      EXPECT_NE(std::find(keys.begin(), keys.end(), c.key.toStdString()), keys.end()) << c.rule;
    }
  }
  EXPECT_TRUE(answerer.shown().empty());
}

TEST_F(FilterTest, TheSelectionStaysOnItsEntryWhileShownAndGoesWhenFilteredOut) {
  clickRow(2);  // ethernet0.virtualDev
  type(filterField, "virtual");
  EXPECT_EQ(document->editTable->selectedRow(), 0);
  type(filterField, "present");
  EXPECT_EQ(document->editTable->selectedRow(), -1) << "no other entry takes the place of a hidden one";
  clickDelete();
  EXPECT_EQ(document->vmxKeyValues().count(), 6u) << "Delete without a shown selection removes nothing";
  type(filterField, "");
  EXPECT_EQ(document->editTable->selectedRow(), -1);
  EXPECT_FALSE(document->isDocumentEdited());
}

// Scattered rows stay selected on their entries through a filter and back.
TEST_F(FilterTest, AScatteredSelectionStaysOnItsEntriesThroughAFilterAndBack) {
  // Sorted: displayName, ethernet0.present, ethernet0.virtualDev, floppy0.present, guestOS, memsize.
  document->editTable->selectRowIndexes({1, 3, 5}, false);
  type(filterField, "e");  // every entry holds an e
  EXPECT_EQ(document->editTable->selectedRowIndexes(), (IndexSet{1, 3, 5}));
  type(filterField, "present");  // ethernet0.present, floppy0.present
  EXPECT_EQ(document->editTable->selectedRowIndexes(), (IndexSet{0, 1}));
  type(filterField, "");
  EXPECT_EQ(document->editTable->selectedRowIndexes(), (IndexSet{1, 3})) << "memsize, hidden meanwhile, is no more";
}

TEST_F(FilterTest, CtrlFPutsTheCursorInTheFilterFromAnywhereAndEscapeEmptiesIt) {
  // From the Key field, with the filter's text selected so that typing replaces it.
  type(filterField, "present");
  keyField->setFocus();
  QTest::keyClick(keyField, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), filterField);
  EXPECT_EQ(filterField->selectedText(), "present");
  EXPECT_EQ(keyField->text(), "") << "Ctrl+F types nothing";

  // From the Presets tab, which gives way to the Entries tab.
  switchToTab(1);
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_F,
                  Qt::ControlModifier);
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(QApplication::focusWidget(), filterField);

  QTest::keyClick(filterField, Qt::Key_Escape);
  EXPECT_EQ(filterField->text(), "");
  EXPECT_EQ(document->editTable->numberOfRows(), 6);
  EXPECT_EQ(countShown(), "");
  EXPECT_EQ(QApplication::focusWidget(), filterField) << "the cursor stays in the field";
  QTest::keyClick(filterField, Qt::Key_Escape);  // empty already
  EXPECT_EQ(document->editTable->numberOfRows(), 6);

  // The clear button empties it as well.
  type(filterField, "floppy");
  ASSERT_EQ(document->editTable->numberOfRows(), 1);
  auto* clear = filterField->findChild<QToolButton*>();
  ASSERT_NE(clear, nullptr);
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_EQ(document->editTable->numberOfRows(), 6);
  EXPECT_EQ(countShown(), "");
}

// A filter text too long for the field to lay out shows by its beginning, as in the other fields:
// Escape empties it all the same, and Ctrl+Z and Ctrl+Shift+Z filter again by the whole text.
TEST_F(FilterTest, EscapeEmptiesALongFilterTextWhichUndoGivesBackWhole) {
  const QString longText = "\"" + QString(10'000, 'x');
  QApplication::clipboard()->setText(longText);
  filterField->setFocus();
  QTest::keyClick(filterField, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(QString::fromStdU16String(document->entryFilter->stringValue()), longText);
  const struct {
    const char* after;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;  // the filter's whole text
    std::string count;
  } steps[] = {
      {"Escape", Qt::Key_Escape, {}, "", ""},
      {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, longText, "0 of 6 entries"},
      {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "", ""},
  };
  for (const auto& step : steps) {
    QTest::keyClick(filterField, step.key, step.modifiers);
    EXPECT_EQ(QString::fromStdU16String(document->entryFilter->stringValue()), step.text) << step.after;
    EXPECT_EQ(filterField->text(), step.text.left(10'000)) << step.after;
    EXPECT_EQ(countShown(), step.count) << step.after;
    EXPECT_EQ(document->editTable->numberOfRows(), step.text.isEmpty() ? 6 : 0) << step.after;
  }
}

}  // namespace
}  // namespace trellwick
