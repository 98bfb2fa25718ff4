// The preset pop-ups on the window: what they show when the file opens, what a pick writes and marks,
// and how the table and the pop-ups catch up with each other at a switch of tabs.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "presets/preset_values.h"
#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

constexpr int kEntriesTab = 0;
constexpr int kPresetsTab = 1;

class PresetsTest : public VMXEditorTest {
 protected:
  static std::string fixture() { return readFile(DOCUMENT_FIXTURES "/presets.vmx"); }
  std::vector<int> positions() const {
    std::vector<int> shown;
    for (const char* name : kPopUps) shown.push_back(popUp(name)->currentIndex());
    return shown;
  }
  static constexpr const char* kPopUps[] = {
      "preconfigBIOSDelay",  "preconfigVNCServer", "preconfigAutoAnswer",
      "preconfigParavirt",   "preconfigAbsMouse",  "preconfigCLIHLT",
      "preconfigBufferedIO", "preconfigUSBDebug",  "preconfigUSBHID"};
};

TEST_F(PresetsTest, OpeningShowsEveryEntrySortedAndThePresetsOfTheFileUnmarked) {
  ASSERT_NE(open("machine.vmx", fixture()), nullptr);
  EXPECT_EQ(shownRows(),
            (std::vector<std::string>{
                "bios.bootDelay=\"5000\"", "config.version=\"8\"", "displayName=\"Test machine\"",
                "Ethernet0.present=\"TRUE\"", "gui.exitonCLIHLT=\"FALSE\"", "msg.autoAnswer=\"true\"",
                "RemoteDisplay.vnc.enabled=\"TRUE\"", "usb.generic.allowHID=\"TRUE\"", "vmi.present=TRUE"}));
  EXPECT_EQ(positions(), (std::vector<int>{
                             PRECONFIG_BIOS_DELAY_5000,
                             PRECONFIG_VNC_SERVER_ENABLED,
                             PRECONFIG_GENERIC_TRUE,   // "true" in lower case
                             PRECONFIG_GENERIC_OTHER,  // TRUE without quotation marks
                             PRECONFIG_GENERIC_TRUE,   // absent, on by default
                             PRECONFIG_GENERIC_FALSE,
                             PRECONFIG_GENERIC_FALSE,  // absent
                             PRECONFIG_GENERIC_FALSE,  // absent
                             PRECONFIG_GENERIC_TRUE,
                         }));
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_TRUE(answerer.shown().empty()) << "the blank line and the comment ask nothing";
}

TEST_F(PresetsTest, APresetChangeShowsInTheTableOnlyAfterASwitchOfTabs) {
  ASSERT_NE(open("machine.vmx", fixture()), nullptr);
  switchToTab(kPresetsTab);
  pick(popUp("preconfigAbsMouse"), PRECONFIG_GENERIC_FALSE);  // adds vmmouse.present
  ASSERT_NE(document->vmxKeyValues().objectForKey(kAbsMouseKey), nullptr);
  EXPECT_EQ(*document->vmxKeyValues().objectForKey(kAbsMouseKey), kFalseValue);
  switchToTab(kEntriesTab);
  EXPECT_EQ(shownRows().size(), 10u);
  EXPECT_EQ(shownRows().back(), "vmmouse.present=\"FALSE\"");
}

// The table reloads at the switch of tabs with the entry the user had selected still selected, though
// a preset added an entry that sorts before it; Delete then removes that entry.
TEST_F(PresetsTest, TheSelectionStaysOnItsEntryWhenAPresetAddsOneBeforeIt) {
  ASSERT_NE(open("machine.vmx", fixture()), nullptr);
  clickRow(5);
  ASSERT_EQ(shownRows()[5], "msg.autoAnswer=\"true\"");
  switchToTab(kPresetsTab);
  pick(popUp("preconfigBufferedIO"), PRECONFIG_GENERIC_TRUE);  // adds hard-disk.useUnbuffered
  switchToTab(kEntriesTab);
  EXPECT_EQ(document->editTable->selectedRow(), 6);
  EXPECT_EQ(shownRows()[6], "msg.autoAnswer=\"true\"");
  clickDelete();
  EXPECT_EQ(document->vmxKeyValues().objectForKey(kAutoAnswerKey), nullptr);
  EXPECT_NE(document->vmxKeyValues().objectForKey(kBufferedIOKey), nullptr);
}

TEST_F(PresetsTest, APresetChangeDoesNotReloadTheTable) {
  ASSERT_NE(open("machine.vmx", fixture()), nullptr);
  tabs->setCurrentIndex(kPresetsTab);
  pick(popUp("preconfigAbsMouse"), PRECONFIG_GENERIC_FALSE);
  EXPECT_EQ(document->editTable->numberOfRows(), 9);
  EXPECT_EQ(table->model()->rowCount(), 9);
}

TEST_F(PresetsTest, AnEntryChangeShowsInThePopUpsOnlyAfterASwitchOfTabs) {
  ASSERT_NE(open("machine.vmx", fixture()), nullptr);
  add("bios.bootDelay", "\"10000\"");
  add("vmmouse.present", "\"FALSE\"");
  EXPECT_EQ(popUp("preconfigBIOSDelay")->currentIndex(), PRECONFIG_BIOS_DELAY_5000);
  EXPECT_EQ(popUp("preconfigAbsMouse")->currentIndex(), PRECONFIG_GENERIC_TRUE);
  switchToTab(kPresetsTab);
  EXPECT_EQ(popUp("preconfigBIOSDelay")->currentIndex(), PRECONFIG_BIOS_DELAY_10000);
  EXPECT_EQ(popUp("preconfigAbsMouse")->currentIndex(), PRECONFIG_GENERIC_FALSE);
  EXPECT_TRUE(edited());
}

TEST_F(PresetsTest, EachSettingAPickWritesMarksTheDocumentOnce) {
  ASSERT_NE(open("machine.vmx", fixture()), nullptr);
  switchToTab(kPresetsTab);
  struct Case {
    const char* rule;
    const char* popUp;
    int position;
    int changesAfter;
  };
  const Case cases[] = {
      {"a new delay is written", "preconfigBIOSDelay", PRECONFIG_BIOS_DELAY_2000, 1},
      {"picking the same item again writes nothing", "preconfigBIOSDelay", PRECONFIG_BIOS_DELAY_2000, 1},
      {"Other value writes nothing", "preconfigBIOSDelay", PRECONFIG_BIOS_DELAY_OTHER, 1},
      {"a value differing only in letter case stays", "preconfigAutoAnswer", PRECONFIG_GENERIC_TRUE, 1},
      {"an unquoted TRUE is replaced", "preconfigParavirt", PRECONFIG_GENERIC_TRUE, 2},
      {"disabling VNC is one change", "preconfigVNCServer", PRECONFIG_VNC_SERVER_DISABLED, 3},
      {"enabling it writes three keys as one change", "preconfigVNCServer", PRECONFIG_VNC_SERVER_ENABLED, 4},
  };
  for (const Case& c : cases) {
    pick(popUp(c.popUp), c.position);
    EXPECT_EQ(edited(), c.changesAfter > 0) << c.rule;
  }
  switchToTab(kEntriesTab);
  std::vector<std::string> rows = shownRows();
  EXPECT_EQ(rows[0], "bios.bootDelay=\"2000\"");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "msg.autoAnswer=\"true\""), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "RemoteDisplay.vnc.password=\"\""), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "RemoteDisplay.vnc.port=\"0\""), rows.end());
  EXPECT_EQ(rows.back(), "vmi.present=\"TRUE\"");
}

TEST_F(PresetsTest, SwitchingTabsWithoutAChangeLeavesTheStoreAndTheMark) {
  ASSERT_NE(open("machine.vmx", fixture()), nullptr);
  std::string before = *document->dataOfType("", nullptr);
  clickRow(3);
  for (int tab : {kPresetsTab, kEntriesTab, kPresetsTab, kEntriesTab}) switchToTab(tab);
  EXPECT_EQ(*document->dataOfType("", nullptr), before);
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_EQ(document->editTable->selectedRow(), 3) << "a reload keeps the selection";
}

}  // namespace
}  // namespace trellwick
