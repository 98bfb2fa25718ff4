#include "presets/preset_settings.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace trellwick {
namespace {

using Entries = std::map<Text, Text>;

// Values as the file gives them, within their quotation marks.
Text q(const Text& text) { return u"\"" + text + u"\""; }

const Text kBIOS = u"bios.bootDelay";
const Text kEnabled = u"RemoteDisplay.vnc.enabled";
const Text kPort = u"RemoteDisplay.vnc.port";
const Text kPassword = u"RemoteDisplay.vnc.password";

// setObject takes the value first and the key second, the reverse of the map's order. Both are
// Text here, so swapping them would still compile and store the pairs the wrong way round.
KeyValueStore storeWith(const Entries& entries) {
  KeyValueStore store;
  for (const auto& [key, value] : entries) store.setObject(value, key);
  return store;
}

// Copying into a sorted map makes the comparison with expected entries independent of the order in
// which forEach visits the store. Key and value arrive as views and are copied into Text before
// the callback returns.
Entries contents(const KeyValueStore& store) {
  Entries entries;
  store.forEach([&entries](TextView key, TextView value) { entries[Text(key)] = value; });
  return entries;
}

// Each preset, by the outlet of its pop-up:

// What an empty store reads as, a position other than that, and what applying that position to an
// empty store writes.
struct PresetCase {
  std::string_view outlet;
  // Collected by emptyStorePositions as the baseline for presets that a test leaves alone.
  int emptyReads;
  // Must differ from emptyReads: applying the position already read writes nothing, and the tests
  // expect this one to write.
  int chosen;
  // The complete contents afterwards, not a sample. It must also read back as `chosen`, since one
  // test builds a store from these entries alone.
  Entries writes;
};

// These are pop-up positions, not booleans: the generic scheme has a third one, 2, for a stored
// value that is neither "TRUE" nor "FALSE".
constexpr int kOff = PRECONFIG_GENERIC_FALSE;
constexpr int kOn = PRECONFIG_GENERIC_TRUE;

// clang-format off
const PresetCase kEachPreset[] = {
    // outlet, emptyReads, chosen, writes
    {"preconfigBIOSDelay", PRECONFIG_BIOS_DELAY_0, PRECONFIG_BIOS_DELAY_1000, {{kBIOS, q(u"1000")}}},
    {"preconfigVNCServer", PRECONFIG_VNC_SERVER_DISABLED, PRECONFIG_VNC_SERVER_ENABLED,
     {{kEnabled, q(u"TRUE")}, {kPort, q(u"0")}, {kPassword, u"\"\""}}},
    {"preconfigAutoAnswer", kOff, kOn, {{u"msg.autoAnswer", q(u"TRUE")}}},
    {"preconfigParavirt", kOff, kOn, {{u"vmi.present", q(u"TRUE")}}},
    {"preconfigAbsMouse", kOn, kOff, {{u"vmmouse.present", q(u"FALSE")}}},
    {"preconfigCLIHLT", kOff, kOn, {{u"gui.exitonCLIHLT", q(u"TRUE")}}},
    {"preconfigBufferedIO", kOff, kOn, {{u"hard-disk.useUnbuffered", q(u"TRUE")}}},  // on means unbuffered
    {"preconfigUSBDebug", kOff, kOn, {{u"usb.analyzer.enable", q(u"TRUE")}}},
    {"preconfigUSBHID", kOff, kOn, {{u"usb.generic.allowHID", q(u"TRUE")}}},
};
// clang-format on

// The row of kPresets whose pop-up is `outlet`; a failure, and row 0, when there is none.
std::size_t rowOf(std::string_view outlet) {
  for (std::size_t row = 0; row < kPresets.size(); ++row) {
    if (kPresets[row].outlet == outlet) return row;
  }
  // ADD_FAILURE records the failure without returning, which FAIL() could not do in a function
  // with a return value. Row 0 then gives callers an index to carry on with.
  ADD_FAILURE() << "no preset for " << outlet;
  return 0;
}

// The positions an empty store reads as. A row that no case names keeps -2, which no read gives.
PresetPositions emptyStorePositions() {
  PresetPositions positions;
  // Starting from 0 would hide a preset without a case, because 0 is a real reading: BIOS delay
  // and VNC both give it for an empty store. With -2 left in place, the comparison with
  // readPresetPositions fails.
  positions.fill(-2);
  for (const PresetCase& c : kEachPreset) positions[rowOf(c.outlet)] = c.emptyReads;
  return positions;
}

PresetsWritten onlyRow(std::size_t row, bool wrote) {
  // The empty braces set each flag to false, so with `wrote` false the result equals
  // PresetsWritten{}, meaning nothing was written at all.
  PresetsWritten written{};
  written[row] = wrote;
  return written;
}

// The generic scheme, through the two free functions:

struct GenericCase {
  const char* rule;
  Entries before;
  // What an absent key reads as. It has no effect once the key holds a value, even one that reads
  // as 2.
  bool defaultValue;
  int chosen;
  int read;  // from `before`
  Entries after;
  bool wrote;
  int readAfter;  // from `after`
};

// A value reads 1 or 0 only if it matches "TRUE" or "FALSE", quotation marks included, ignoring
// letter case; anything else reads 2. Keys, by contrast, match exactly. For example, a stored
// "TRUE" reads 1, applying 0 returns true and leaves "FALSE", and the next read gives 0. The long
// s case needs Unicode case folding: a comparison that folded only ASCII letters would read it as
// 2.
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
    // Adds the rule to the message of each failure in this turn of the loop, which is how a
    // failing row is identified.
    SCOPED_TRACE(c.rule);
    KeyValueStore store = storeWith(c.before);
    EXPECT_EQ(PreconfigReadGenericBoolSetting(store, k, c.defaultValue), c.read);
    // The change needs the same default as the read, since for an absent key the default decides
    // whether there is anything to write: with default true, position 1 writes nothing and
    // position 0 adds "FALSE".
    EXPECT_EQ(PreconfigChangeGenericBoolSetting(store, c.chosen, k, c.defaultValue), c.wrote);
    EXPECT_EQ(contents(store), c.after);
    EXPECT_EQ(PreconfigReadGenericBoolSetting(store, k, c.defaultValue), c.readAfter);
  }
}

// The BIOS delay and VNC schemes, through the read and apply of all nine:

struct SchemeCase {
  const char* rule;
  Entries before;
  int chosen;
  int read;  // from `before`
  Entries after;
  bool wrote;
  int readAfter;  // from `after`
};

// Runs `c` on the preset of `outlet`, the others standing at what the store reads as.
void runSchemeCase(const SchemeCase& c, std::string_view outlet) {
  SCOPED_TRACE(c.rule);
  const std::size_t row = rowOf(outlet);
  KeyValueStore store = storeWith(c.before);
  // The other rows are expected at their empty-store positions, so `before` may hold only keys of
  // the preset under test or keys that no preset reads.
  PresetPositions expected = emptyStorePositions();
  expected[row] = c.read;
  PresetPositions chosen = readPresetPositions(store);
  EXPECT_EQ(chosen, expected);
  // Only this row departs from what was just read. The others are applied at their current
  // positions, which writes nothing, so onlyRow can demand false for each of them.
  chosen[row] = c.chosen;
  EXPECT_EQ(applyPresetPositions(store, chosen), onlyRow(row, c.wrote));
  EXPECT_EQ(contents(store), c.after);
  // The remaining rows keep their first expectation, so this read also shows that the write did
  // not move another preset.
  expected[row] = c.readAfter;
  EXPECT_EQ(readPresetPositions(store), expected);
}

// Positions 0 to 4 stand for "0", "1000", "2000", "5000" and "10000"; any other stored value reads
// 5, and an absent key reads 0. Matching is by text, not by number, so "00" reads 5 although it
// equals zero. Applying 5 writes nothing, which keeps a custom value such as "3000" intact.
TEST(PresetSettings, BIOSDelayScheme) {
  // clang-format off
  const SchemeCase cases[] = {
      // rule,
      //  before, chosen, read, after, wrote, readAfter
      {"absent reads 0; applying 0 writes nothing",
       {}, 0, 0, {}, false, 0},
      {"absent, position 2 adds \"2000\"",
       {}, 2, 0, {{kBIOS, q(u"2000")}}, true, 2},
      {"\"0\" reads 0",
       {{kBIOS, q(u"0")}}, 0, 0, {{kBIOS, q(u"0")}}, false, 0},
      {"\"1000\" reads 1",
       {{kBIOS, q(u"1000")}}, 1, 1, {{kBIOS, q(u"1000")}}, false, 1},
      {"\"2000\" reads 2; position 4 writes \"10000\"",
       {{kBIOS, q(u"2000")}}, 4, 2, {{kBIOS, q(u"10000")}}, true, 4},
      {"\"5000\" reads 3; position 0 writes \"0\"",
       {{kBIOS, q(u"5000")}}, 0, 3, {{kBIOS, q(u"0")}}, true, 0},
      {"\"10000\" reads 4; position 3 writes \"5000\"",
       {{kBIOS, q(u"10000")}}, 3, 4, {{kBIOS, q(u"5000")}}, true, 3},
      {"a value outside the table reads 5; applying 5 leaves it",
       {{kBIOS, q(u"3000")}}, 5, 5, {{kBIOS, q(u"3000")}}, false, 5},
      {"1000 without quotation marks reads 5; position 1 writes \"1000\"",
       {{kBIOS, u"1000"}}, 1, 5, {{kBIOS, q(u"1000")}}, true, 1},
      {"\"00\" is not \"0\"",
       {{kBIOS, q(u"00")}}, 5, 5, {{kBIOS, q(u"00")}}, false, 5},
      {"the empty string reads 5; position 0 writes \"0\" over it",
       {{kBIOS, u""}}, 0, 5, {{kBIOS, q(u"0")}}, true, 0},
      {"nothing selected (-1) writes nothing",
       {{kBIOS, q(u"5000")}}, -1, 3, {{kBIOS, q(u"5000")}}, false, 3},
      {"a position past the list writes nothing",
       {}, 6, 0, {}, false, 0},
      {"a key in other letter case is another key",
       {{u"BIOS.bootDelay", q(u"5000")}}, 3, 0,
       {{u"BIOS.bootDelay", q(u"5000")}, {kBIOS, q(u"5000")}}, true, 3},
  };
  // clang-format on
  for (const SchemeCase& c : cases) runSchemeCase(c, "preconfigBIOSDelay");
}

// A set port or password reads 2 whatever the enabled key says. A password counts as unset when
// absent, empty or just two quotation marks; a port only when absent or "0" in quotation marks.
// Otherwise enabled decides: absent or "FALSE" gives 0, "TRUE" gives 1, anything else 2. Position
// 1 writes all three keys, but nothing if enabled already matches "TRUE". Position 0 touches only
// the enabled key, so from "TRUE" with port "5900" the port stays and the result still reads 2.
TEST(PresetSettings, VNCServerScheme) {
  // Serves both as a starting state and as the result of enabling, which replaces any stored port
  // and password.
  const Entries enabledClean = {{kEnabled, q(u"TRUE")}, {kPort, q(u"0")}, {kPassword, u"\"\""}};
  // clang-format off
  const SchemeCase cases[] = {
      // rule,
      //  before, chosen, read, after, wrote, readAfter
      {"empty reads 0; applying 0 writes nothing",
       {}, 0, 0, {}, false, 0},
      {"enabling writes enabled, port \"0\" and password \"\" as one change",
       {}, 1, 0, enabledClean, true, 1},
      {"enabled with port \"0\" and password \"\" reads 1",
       enabledClean, 1, 1, enabledClean, false, 1},
      {"enabled with no port and no password reads 1; re-applying 1 adds nothing",
       {{kEnabled, q(u"TRUE")}}, 1, 1, {{kEnabled, q(u"TRUE")}}, false, 1},
      {"a password of the empty string is not set",
       {{kEnabled, q(u"TRUE")}, {kPassword, u""}}, 1, 1,
       {{kEnabled, q(u"TRUE")}, {kPassword, u""}}, false, 1},
      {"\"true\" in lower case reads 1",
       {{kEnabled, q(u"true")}, {kPort, q(u"0")}}, 1, 1,
       {{kEnabled, q(u"true")}, {kPort, q(u"0")}}, false, 1},
      {"\"FALSE\" with port \"0\" and password \"\" reads 0",
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"0")}, {kPassword, u"\"\""}}, 0, 0,
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"0")}, {kPassword, u"\"\""}}, false, 0},
      {"a password set reads 2 with enabled \"FALSE\"",
       {{kEnabled, q(u"FALSE")}, {kPassword, q(u"pw")}}, 2, 2,
       {{kEnabled, q(u"FALSE")}, {kPassword, q(u"pw")}}, false, 2},
      {"a password set reads 2 with enabled absent",
       {{kPassword, q(u"pw")}}, 2, 2, {{kPassword, q(u"pw")}}, false, 2},
      {"a password set reads 2 with enabled \"TRUE\"",
       {{kEnabled, q(u"TRUE")}, {kPassword, u"pw"}}, 2, 2,
       {{kEnabled, q(u"TRUE")}, {kPassword, u"pw"}}, false, 2},
      {"a port set reads 2 with enabled \"FALSE\"",
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"5900")}}, 2, 2,
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"5900")}}, false, 2},
      {"0 without quotation marks is a port set",
       {{kPort, u"0"}}, 2, 2, {{kPort, u"0"}}, false, 2},
      {"a port of the empty string is a port set",
       {{kPort, u""}}, 2, 2, {{kPort, u""}}, false, 2},
      {"another enabled value reads 2",
       {{kEnabled, q(u"maybe")}}, 2, 2, {{kEnabled, q(u"maybe")}}, false, 2},
      {"TRUE without quotation marks reads 2; applying 1 enables cleanly",
       {{kEnabled, u"TRUE"}}, 1, 2, enabledClean, true, 1},
      {"enabling from \"FALSE\" replaces the stored port and password",
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"5900")}, {kPassword, q(u"pw")}}, 1, 2, enabledClean, true, 1},
      {"enabling from absent adds port and password",
       {{kPassword, q(u"pw")}}, 1, 2, enabledClean, true, 1},
      {"position 1 while already \"TRUE\" with a port set writes nothing",
       {{kEnabled, q(u"TRUE")}, {kPort, q(u"5900")}}, 1, 2,
       {{kEnabled, q(u"TRUE")}, {kPort, q(u"5900")}}, false, 2},
      {"position 1 while \"true\" with a port set writes nothing",
       {{kEnabled, q(u"true")}, {kPort, q(u"5900")}}, 1, 2,
       {{kEnabled, q(u"true")}, {kPort, q(u"5900")}}, false, 2},
      {"position 0 while \"TRUE\" writes only the enabled key",
       {{kEnabled, q(u"TRUE")}, {kPort, q(u"5900")}, {kPassword, q(u"pw")}}, 0, 2,
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"5900")}, {kPassword, q(u"pw")}}, true, 2},
      {"position 0 while cleanly enabled disables",
       enabledClean, 0, 1, {{kEnabled, q(u"FALSE")}, {kPort, q(u"0")}, {kPassword, u"\"\""}}, true, 0},
      {"position 0 with enabled absent and a password set writes nothing",
       {{kPassword, q(u"pw")}}, 0, 2, {{kPassword, q(u"pw")}}, false, 2},
      {"position 2 writes nothing",
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"5900")}}, 2, 2,
       {{kEnabled, q(u"FALSE")}, {kPort, q(u"5900")}}, false, 2},
      {"nothing selected (-1) writes nothing",
       {{kEnabled, q(u"TRUE")}}, -1, 1, {{kEnabled, q(u"TRUE")}}, false, 1},
      {"a position past the list writes nothing",
       {}, 3, 0, {}, false, 0},
      {"keys in other letter case are other keys",
       {{u"RemoteDisplay.VNC.enabled", q(u"TRUE")}, {u"remotedisplay.vnc.password", q(u"pw")}}, 1, 0,
       {{u"RemoteDisplay.VNC.enabled", q(u"TRUE")}, {u"remotedisplay.vnc.password", q(u"pw")},
        {kEnabled, q(u"TRUE")}, {kPort, q(u"0")}, {kPassword, u"\"\""}}, true, 1},
  };
  // clang-format on
  for (const SchemeCase& c : cases) runSchemeCase(c, "preconfigVNCServer");
}

// All nine pop-ups:

TEST(PresetSettings, EveryPopUpHasOnePreset) {
  std::set<std::string_view> outlets;
  // insert reports false in `second` for an outlet seen before. Uniqueness matters to rowOf, which
  // stops at the first match and would never reach a second row.
  for (const Preset& preset : kPresets) EXPECT_TRUE(outlets.insert(preset.outlet).second) << preset.outlet;
  std::set<std::string_view> named;
  for (const PresetCase& c : kEachPreset) named.insert(c.outlet);
  // Comparing the sets catches both directions, a preset without a case and a case without a
  // preset, and ignores the order of the two tables.
  EXPECT_EQ(outlets, named);
}

TEST(PresetSettings, EmptyStoreReadsDefaultsAndApplyingThemWritesNothing) {
  KeyValueStore store = storeWith({});
  const PresetPositions positions = readPresetPositions(store);
  EXPECT_EQ(positions, emptyStorePositions());
  EXPECT_EQ(applyPresetPositions(store, positions), PresetsWritten{});
  // Defaults must not be spelled out in the store: even the mouse preset, which reads as on when
  // its key is absent, leaves the key absent.
  EXPECT_EQ(store.count(), 0u);
}

TEST(PresetSettings, EachPopUpReadsAndWritesItsOwnKey) {
  for (const PresetCase& c : kEachPreset) {
    SCOPED_TRACE(c.outlet);
    const std::size_t row = rowOf(c.outlet);
    PresetPositions chosen = emptyStorePositions();
    chosen[row] = c.chosen;

    // A fresh store for each case, so that the contents compared below come from this preset
    // alone.
    KeyValueStore store = storeWith({});
    EXPECT_EQ(applyPresetPositions(store, chosen), onlyRow(row, true));
    EXPECT_EQ(contents(store), c.writes);
    // Reads from a store built out of the listed entries rather than the one just written, so
    // reading is checked against the table independently of applying.
    EXPECT_EQ(readPresetPositions(storeWith(c.writes)), chosen);
  }
}

TEST(PresetSettings, ApplyingEveryPresetAtOnceWritesEachSettingOnce) {
  PresetPositions chosen = emptyStorePositions();
  Entries writes;
  for (const PresetCase& c : kEachPreset) {
    chosen[rowOf(c.outlet)] = c.chosen;
    // Map insertion keeps the first value for a repeated key, so the expected entries rely on no
    // two presets writing the same key. Eight presets add one entry and VNC adds three, eleven in
    // total.
    writes.insert(c.writes.begin(), c.writes.end());
  }
  KeyValueStore store = storeWith({});
  PresetsWritten all;
  // An explicit fill is needed because empty braces would give false for each flag.
  all.fill(true);
  EXPECT_EQ(applyPresetPositions(store, chosen), all);
  EXPECT_EQ(contents(store), writes);
  EXPECT_EQ(readPresetPositions(store), chosen);
  // Runs on the store as already changed: each preset now reads as its chosen position, so there
  // is nothing left to write.
  EXPECT_EQ(applyPresetPositions(store, chosen), PresetsWritten{}) << "applying them again writes nothing";
}

}  // namespace
}  // namespace trellwick
