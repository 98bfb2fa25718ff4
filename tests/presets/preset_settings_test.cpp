#include "presets/preset_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace trellwick {
namespace {

using Entries = std::map<Text, Text>;

// A pop-up reduced to its selected position; optionally logs each selection under its name.
class PositionHolder : public PopUp {
 public:
  void selectItemAtIndex(int index) override {
    position = index;
    if (log) log->push_back(name);
  }
  int indexOfSelectedItem() const override { return position; }

  int position = -1;
  std::string name;
  std::vector<std::string>* log = nullptr;
};

// Values as the file gives them, within their quotation marks.
Text q(const Text& text) { return u"\"" + text + u"\""; }

const Text kBIOS = u"bios.bootDelay";
const Text kEnabled = u"RemoteDisplay.vnc.enabled";
const Text kPort = u"RemoteDisplay.vnc.port";
const Text kPassword = u"RemoteDisplay.vnc.password";

KeyValueStore slotWith(const Entries& entries) {
  KeyValueStore store;
  for (const auto& [key, value] : entries) store.setObject(value, key);
  return store;
}

Entries contents(const KeyValueStore& slot) {
  Entries entries;
  for (const Text& key : slot.allKeys()) entries[key] = *slot.objectForKey(key);
  return entries;
}

// --- The generic scheme, through the two free functions ---

struct GenericCase {
  const char* rule;
  Entries before;
  bool defaultValue;
  int chosen;
  int read;  // from `before`
  Entries after;
  bool wrote;
  int readAfter;  // from `after`
};

TEST(PresetSettings, GenericScheme) {
  const Text k = u"msg.autoAnswer";
  // clang-format off
  const GenericCase cases[] = {
      // rule,
      //  before, default, chosen, read, after, wrote, readAfter
      {"absent key reads as default false; applying it writes nothing",
       {}, false, 0, 0, {}, false, 0},
      {"absent key reads as default true; applying it writes nothing",
       {}, true, 1, 1, {}, false, 1},
      {"absent key with default false, position 1 adds \"TRUE\"",
       {}, false, 1, 0, {{k, q(u"TRUE")}}, true, 1},
      {"absent key with default true, position 0 adds \"FALSE\"",
       {}, true, 0, 1, {{k, q(u"FALSE")}}, true, 0},
      {"a stored value wins over the default",
       {{k, q(u"FALSE")}}, true, 0, 0, {{k, q(u"FALSE")}}, false, 0},
      {"\"TRUE\" reads 1; position 0 replaces it",
       {{k, q(u"TRUE")}}, false, 0, 1, {{k, q(u"FALSE")}}, true, 0},
      {"\"true\" matches \"TRUE\" and stays as stored",
       {{k, q(u"true")}}, false, 1, 1, {{k, q(u"true")}}, false, 1},
      {"\"False\" matches \"FALSE\" and stays as stored",
       {{k, q(u"False")}}, true, 0, 0, {{k, q(u"False")}}, false, 0},
      {"\"fAlSe\" reads 0; position 1 writes \"TRUE\"",
       {{k, q(u"fAlSe")}}, false, 1, 0, {{k, q(u"TRUE")}}, true, 1},
      {"values fold as Unicode text: long s folds to s",
       {{k, q(u"FAL\u017FE")}}, false, 0, 0, {{k, q(u"FAL\u017FE")}}, false, 0},
      {"TRUE without quotation marks is other; position 1 writes \"TRUE\" even with default true",
       {{k, u"TRUE"}}, true, 1, 2, {{k, q(u"TRUE")}}, true, 1},
      {"FALSE without quotation marks is other; position 0 writes \"FALSE\"",
       {{k, u"FALSE"}}, false, 0, 2, {{k, q(u"FALSE")}}, true, 0},
      {"a value that only begins like \"TRUE\" is other",
       {{k, q(u"TRUE") + u"x"}}, false, 2, 2, {{k, q(u"TRUE") + u"x"}}, false, 2},
      {"a prefix of \"TRUE\" is other",
       {{k, u"\"TRU"}}, false, 2, 2, {{k, u"\"TRU"}}, false, 2},
      {"the empty string is other",
       {{k, u""}}, false, 2, 2, {{k, u""}}, false, 2},
      {"two quotation marks are other",
       {{k, u"\"\""}}, true, 2, 2, {{k, u"\"\""}}, false, 2},
      {"position 2 writes nothing over \"TRUE\"",
       {{k, q(u"TRUE")}}, false, 2, 1, {{k, q(u"TRUE")}}, false, 1},
      {"position 2 writes nothing for an absent key",
       {}, false, 2, 0, {}, false, 0},
      {"nothing selected (-1) writes nothing",
       {{k, u"FALSE"}}, false, -1, 2, {{k, u"FALSE"}}, false, 2},
      {"a position past the list writes nothing",
       {{k, q(u"TRUE")}}, false, 3, 1, {{k, q(u"TRUE")}}, false, 1},
      {"a key in other letter case is another key: absent here, and a write adds the key as named",
       {{u"msg.autoanswer", q(u"TRUE")}}, false, 1, 0,
       {{u"msg.autoanswer", q(u"TRUE")}, {k, q(u"TRUE")}}, true, 1},
  };
  // clang-format on
  for (const GenericCase& c : cases) {
    SCOPED_TRACE(c.rule);
    KeyValueStore slot = slotWith(c.before);
    PositionHolder popUp;
    PreconfigReadGenericBoolSetting(slot, &popUp, k, c.defaultValue);
    EXPECT_EQ(popUp.position, c.read);
    popUp.position = c.chosen;
    EXPECT_EQ(PreconfigChangeGenericBoolSetting(slot, &popUp, k, c.defaultValue), c.wrote);
    EXPECT_EQ(contents(slot), c.after);
    EXPECT_EQ(popUp.position, c.chosen);
    PreconfigReadGenericBoolSetting(slot, &popUp, k, c.defaultValue);
    EXPECT_EQ(popUp.position, c.readAfter);
  }
}

// --- The BIOS delay and VNC schemes, through the read and apply of one wired pop-up ---

struct SchemeCase {
  const char* rule;
  Entries before;
  int chosen;
  int read;  // from `before`
  Entries after;
  int notices;
  int readAfter;  // from `after`
};

void runSchemeCase(const SchemeCase& c, PopUp* PresetPopUps::*outlet) {
  SCOPED_TRACE(c.rule);
  KeyValueStore slot = slotWith(c.before);
  PositionHolder popUp;
  PresetPopUps popUps;
  popUps.*outlet = &popUp;
  readPresetSettings(slot, popUps);
  EXPECT_EQ(popUp.position, c.read);
  popUp.position = c.chosen;
  int notices = 0;
  applyPresetSettings(slot, popUps, [&] { ++notices; });
  EXPECT_EQ(contents(slot), c.after);
  EXPECT_EQ(notices, c.notices);
  EXPECT_EQ(popUp.position, c.chosen) << "the pop-up keeps its position until the next read";
  readPresetSettings(slot, popUps);
  EXPECT_EQ(popUp.position, c.readAfter);
}

TEST(PresetSettings, BIOSDelayScheme) {
  // clang-format off
  const SchemeCase cases[] = {
      // rule,
      //  before, chosen, read, after, notices, readAfter
      {"absent reads 0; applying 0 writes nothing",
       {}, 0, 0, {}, 0, 0},
      {"absent, position 2 adds \"2000\"",
       {}, 2, 0, {{kBIOS, q(u"2000")}}, 1, 2},
      {"\"0\" reads 0",
       {{kBIOS, q(u"0")}}, 0, 0, {{kBIOS, q(u"0")}}, 0, 0},
      {"\"1000\" reads 1",
       {{kBIOS, q(u"1000")}}, 1, 1, {{kBIOS, q(u"1000")}}, 0, 1},
      {"\"2000\" reads 2; position 4 writes \"10000\"",
       {{kBIOS, q(u"2000")}}, 4, 2, {{kBIOS, q(u"10000")}}, 1, 4},
      {"\"5000\" reads 3; position 0 writes \"0\"",
       {{kBIOS, q(u"5000")}}, 0, 3, {{kBIOS, q(u"0")}}, 1, 0},
      {"\"10000\" reads 4; position 3 writes \"5000\"",
       {{kBIOS, q(u"10000")}}, 3, 4, {{kBIOS, q(u"5000")}}, 1, 3},
      {"a value outside the table reads 5; applying 5 leaves it",
       {{kBIOS, q(u"3000")}}, 5, 5, {{kBIOS, q(u"3000")}}, 0, 5},
      {"1000 without quotation marks reads 5; position 1 writes \"1000\"",
       {{kBIOS, u"1000"}}, 1, 5, {{kBIOS, q(u"1000")}}, 1, 1},
      {"\"00\" is not \"0\"",
       {{kBIOS, q(u"00")}}, 5, 5, {{kBIOS, q(u"00")}}, 0, 5},
      {"the empty string reads 5; position 0 writes \"0\" over it",
       {{kBIOS, u""}}, 0, 5, {{kBIOS, q(u"0")}}, 1, 0},
      {"nothing selected (-1) writes nothing",
       {{kBIOS, q(u"5000")}}, -1, 3, {{kBIOS, q(u"5000")}}, 0, 3},
      {"a position past the list writes nothing",
       {}, 6, 0, {}, 0, 0},
      {"a key in other letter case is another key",
       {{u"BIOS.bootDelay", q(u"5000")}}, 3, 0,
       {{u"BIOS.bootDelay", q(u"5000")}, {kBIOS, q(u"5000")}}, 1, 3},
  };
  // clang-format on
  for (const SchemeCase& c : cases) runSchemeCase(c, &PresetPopUps::preconfigBIOSDelay);
}

TEST(PresetSettings, VNCServerScheme) {
  const Entries enabledClean = {{kEnabled, q(u"TRUE")}, {kPort, q(u"0")}, {kPassword, u"\"\""}};
  // clang-format off
  const SchemeCase cases[] = {
      // rule,
      //  before, chosen, read, after, notices, readAfter
      {"empty reads 0; applying 0 writes nothing",
       {}, 0, 0, {}, 0, 0},
      {"enabling writes enabled, port \"0\" and password \"\" as one change",
       {}, 1, 0, enabledClean, 1, 1},
      {"enabled with port \"0\" and password \"\" reads 1",
       enabledClean, 1, 1, enabledClean, 0, 1},
      {"enabled with no port and no password reads 1; re-applying 1 adds nothing",
       {{kEnabled, q(u"TRUE")}}, 1, 1, {{kEnabled, q(u"TRUE")}}, 0, 1},
      {"a password of the empty string is not set",
       {{kEnabled, q(u"TRUE")}, {kPassword, u""}}, 1, 1, {{kEnabled, q(u"TRUE")}, {kPassword, u""}}, 0, 1},
      {"\"true\" in lower case reads 1",
       {{kEnabled, q(u"true")}, {kPort, q(u"0")}}, 1, 1, {{kEnabled, q(u"true")}, {kPort, q(u"0")}}, 0, 1},
      {"\"FALSE\" with port \"0\" and password \"\" reads 0",
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"0")}, {kPassword, u"\"\""}}, 0, 0,
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"0")}, {kPassword, u"\"\""}}, 0, 0},
      {"a password set reads 2 with enabled \"FALSE\"",
       {{kEnabled, q(u"FALSE")}, {kPassword, q(u"pw")}}, 2, 2,
       {{kEnabled, q(u"FALSE")}, {kPassword, q(u"pw")}}, 0, 2},
      {"a password set reads 2 with enabled absent",
       {{kPassword, q(u"pw")}}, 2, 2, {{kPassword, q(u"pw")}}, 0, 2},
      {"a password set reads 2 with enabled \"TRUE\"",
       {{kEnabled, q(u"TRUE")}, {kPassword, u"pw"}}, 2, 2,
       {{kEnabled, q(u"TRUE")}, {kPassword, u"pw"}}, 0, 2},
      {"a port set reads 2 with enabled \"FALSE\"",
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"5900")}}, 2, 2,
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"5900")}}, 0, 2},
      {"0 without quotation marks is a port set",
       {{kPort, u"0"}}, 2, 2, {{kPort, u"0"}}, 0, 2},
      {"a port of the empty string is a port set",
       {{kPort, u""}}, 2, 2, {{kPort, u""}}, 0, 2},
      {"another enabled value reads 2",
       {{kEnabled, q(u"maybe")}}, 2, 2, {{kEnabled, q(u"maybe")}}, 0, 2},
      {"TRUE without quotation marks reads 2; applying 1 enables cleanly",
       {{kEnabled, u"TRUE"}}, 1, 2, enabledClean, 1, 1},
      {"enabling from \"FALSE\" replaces the stored port and password",
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"5900")}, {kPassword, q(u"pw")}}, 1, 2, enabledClean, 1, 1},
      {"enabling from absent adds port and password",
       {{kPassword, q(u"pw")}}, 1, 2, enabledClean, 1, 1},
      {"position 1 while already \"TRUE\" with a port set writes nothing",
       {{kEnabled, q(u"TRUE")}, {kPort, q(u"5900")}}, 1, 2,
       {{kEnabled, q(u"TRUE")}, {kPort, q(u"5900")}}, 0, 2},
      {"position 1 while \"true\" with a port set writes nothing",
       {{kEnabled, q(u"true")}, {kPort, q(u"5900")}}, 1, 2,
       {{kEnabled, q(u"true")}, {kPort, q(u"5900")}}, 0, 2},
      {"position 0 while \"TRUE\" writes only the enabled key",
       {{kEnabled, q(u"TRUE")}, {kPort, q(u"5900")}, {kPassword, q(u"pw")}}, 0, 2,
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"5900")}, {kPassword, q(u"pw")}}, 1, 2},
      {"position 0 while cleanly enabled disables",
       enabledClean, 0, 1, {{kEnabled, q(u"FALSE")}, {kPort, q(u"0")}, {kPassword, u"\"\""}}, 1, 0},
      {"position 0 with enabled absent and a password set writes nothing",
       {{kPassword, q(u"pw")}}, 0, 2, {{kPassword, q(u"pw")}}, 0, 2},
      {"position 2 writes nothing",
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"5900")}}, 2, 2,
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"5900")}}, 0, 2},
      {"nothing selected (-1) writes nothing",
       {{kEnabled, q(u"TRUE")}}, -1, 1, {{kEnabled, q(u"TRUE")}}, 0, 1},
      {"a position past the list writes nothing",
       {}, 3, 0, {}, 0, 0},
      {"keys in other letter case are other keys",
       {{u"RemoteDisplay.VNC.enabled", q(u"TRUE")}, {u"remotedisplay.vnc.password", q(u"pw")}}, 1, 0,
       {{u"RemoteDisplay.VNC.enabled", q(u"TRUE")}, {u"remotedisplay.vnc.password", q(u"pw")},
        {kEnabled, q(u"TRUE")}, {kPort, q(u"0")}, {kPassword, u"\"\""}}, 1, 1},
  };
  // clang-format on
  for (const SchemeCase& c : cases) runSchemeCase(c, &PresetPopUps::preconfigVNCServer);
}

// --- All nine pop-ups ---

// The outlets in the order of the read, and the positions an empty store reads as.
constexpr std::array<PopUp * PresetPopUps::*, 9> kOutlets = {
    &PresetPopUps::preconfigBIOSDelay,  &PresetPopUps::preconfigVNCServer, &PresetPopUps::preconfigAutoAnswer,
    &PresetPopUps::preconfigParavirt,   &PresetPopUps::preconfigAbsMouse,  &PresetPopUps::preconfigCLIHLT,
    &PresetPopUps::preconfigBufferedIO, &PresetPopUps::preconfigUSBDebug,  &PresetPopUps::preconfigUSBHID};
using Positions = std::array<int, 9>;
constexpr Positions kDefaults = {0, 0, 0, 0, 1, 0, 0, 0, 0};

struct NinePopUps {
  NinePopUps() {
    const char* names[] = {"BIOSDelay", "VNCServer",  "AutoAnswer", "Paravirt", "AbsMouse",
                           "CLIHLT",    "BufferedIO", "USBDebug",   "USBHID"};
    for (std::size_t i = 0; i < kOutlets.size(); ++i) {
      holders[i].name = names[i];
      wired.*kOutlets[i] = &holders[i];
    }
  }
  Positions positions() const {
    Positions result{};
    for (std::size_t i = 0; i < holders.size(); ++i) result[i] = holders[i].position;
    return result;
  }
  void choose(const Positions& chosen) {
    for (std::size_t i = 0; i < holders.size(); ++i) holders[i].position = chosen[i];
  }

  std::array<PositionHolder, 9> holders;
  PresetPopUps wired;
};

TEST(PresetSettings, EmptyStoreReadsDefaultsAndApplyingThemWritesNothing) {
  KeyValueStore slot = slotWith({});
  NinePopUps popUps;
  readPresetSettings(slot, popUps.wired);
  EXPECT_EQ(popUps.positions(), kDefaults);
  int notices = 0;
  applyPresetSettings(slot, popUps.wired, [&] { ++notices; });
  EXPECT_EQ(slot.count(), 0u);
  EXPECT_EQ(notices, 0);
}

TEST(PresetSettings, EachPopUpReadsAndWritesItsOwnKey) {
  struct Row {
    std::size_t outlet;  // index into kOutlets
    int position;        // not the default
    Entries entries;     // what that position writes to an empty store, and reads from
  };
  const Row rows[] = {
      {0, 1, {{kBIOS, q(u"1000")}}},
      {1, 1, {{kEnabled, q(u"TRUE")}, {kPort, q(u"0")}, {kPassword, u"\"\""}}},
      {2, 1, {{u"msg.autoAnswer", q(u"TRUE")}}},
      {3, 1, {{u"vmi.present", q(u"TRUE")}}},
      {4, 0, {{u"vmmouse.present", q(u"FALSE")}}},
      {5, 1, {{u"gui.exitonCLIHLT", q(u"TRUE")}}},
      {6, 1, {{u"hard-disk.useUnbuffered", q(u"TRUE")}}},  // position 1 means unbuffered
      {7, 1, {{u"usb.analyzer.enable", q(u"TRUE")}}},
      {8, 1, {{u"usb.generic.allowHID", q(u"TRUE")}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "outlet " << row.outlet);
    Positions expected = kDefaults;
    expected[row.outlet] = row.position;

    KeyValueStore slot = slotWith({});
    NinePopUps popUps;
    popUps.choose(expected);
    int notices = 0;
    applyPresetSettings(slot, popUps.wired, [&] { ++notices; });
    EXPECT_EQ(contents(slot), row.entries);
    EXPECT_EQ(notices, 1);

    NinePopUps fresh;
    readPresetSettings(slotWith(row.entries), fresh.wired);
    EXPECT_EQ(fresh.positions(), expected);
  }
}

TEST(PresetSettings, ReadVisitsThePopUpsInOrder) {
  std::vector<std::string> log;
  NinePopUps popUps;
  for (PositionHolder& holder : popUps.holders) holder.log = &log;
  readPresetSettings(slotWith({}), popUps.wired);
  const std::vector<std::string> expected = {"BIOSDelay", "VNCServer",  "AutoAnswer", "Paravirt", "AbsMouse",
                                             "CLIHLT",    "BufferedIO", "USBDebug",   "USBHID"};
  EXPECT_EQ(log, expected);
}

TEST(PresetSettings, ApplyVisitsThePopUpsInOrderNotingEachSettingRightAfterItsWrite) {
  KeyValueStore slot = slotWith({});
  NinePopUps popUps;
  popUps.choose({2, 1, 1, 1, 0, 1, 1, 1, 1});
  // At each notice, the keys written since the one before.
  std::vector<std::vector<Text>> written;
  Entries seen;
  applyPresetSettings(slot, popUps.wired, [&] {
    std::vector<Text> added;
    for (const auto& [key, value] : contents(slot))
      if (!seen.count(key)) added.push_back(key);
    seen = contents(slot);
    written.push_back(added);
  });
  const std::vector<std::vector<Text>> expected = {
      {kBIOS},
      {u"msg.autoAnswer"},
      {u"vmi.present"},
      {kEnabled, kPassword, kPort},  // one change for the three keys
      {u"vmmouse.present"},
      {u"gui.exitonCLIHLT"},
      {u"hard-disk.useUnbuffered"},
      {u"usb.analyzer.enable"},
      {u"usb.generic.allowHID"},
  };
  EXPECT_EQ(written, expected);
}

TEST(PresetSettings, NullPopUpsAreSkipped) {
  KeyValueStore slot = slotWith({{kBIOS, q(u"3000")}});
  int notices = 0;
  readPresetSettings(slot, PresetPopUps{});
  applyPresetSettings(slot, PresetPopUps{}, [&] { ++notices; });
  EXPECT_EQ(notices, 0);

  const Text key = u"vmmouse.present";
  PreconfigReadGenericBoolSetting(slot, nullptr, key, true);
  EXPECT_FALSE(PreconfigChangeGenericBoolSetting(slot, nullptr, key, true));
  EXPECT_EQ(contents(slot), (Entries{{kBIOS, q(u"3000")}}));
}

}  // namespace
}  // namespace trellwick
