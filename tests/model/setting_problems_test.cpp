// The problems of a store's entries: what each small file shows, files that show none, the check of
// the files a disk names, and the list kept current as entries change.

#include "model/setting_problems.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/keys_read_as_one.h"
#include "model/vmx_format.h"

namespace trellwick {
namespace {

// What the tests' catalogue knows, in the file's own form.
const SettingsCatalogue& catalogue() {
  static const SettingsCatalogue known = SettingsCatalogue::fromText(
      "memsize\tnumber\tunit=MB;min=4;max=65536;multiple=4\tthe memory of the machine in MB\thttps://example.org\n"
      "numvcpus\tnumber\t\t\thttps://example.org\n"
      "firmware\tchoice\tbios|efi\t\thttps://example.org\n"
      "ethernet<n>.virtualDev\tchoice\te1000|e1000e|vmxnet3\t\thttps://example.org\n"
      "guestOS\tchoice\tubuntu-64|other|...\t\thttps://example.org\n"
      "ethernet<n>.present\tboolean\t\t\thttps://example.org\n"
      "scsi<n>:<m>.present\tboolean\t\t\thttps://example.org\n"
      "scsi<n>:<m>.deviceType\ttext\t\t\thttps://example.org\n"
      "scsi<n>:<m>.fileName\tfile\t\t\thttps://example.org\n"
      "sata<n>:<m>.present\tboolean\t\t\thttps://example.org\n"
      "sata<n>:<m>.startConnected\tboolean\t\t\thttps://example.org\n"
      "sata<n>:<m>.fileName\tfile\t\t\thttps://example.org\n"
      "floppy<n>.present\tboolean\t\t\thttps://example.org\n"
      "floppy<n>.fileType\ttext\t\t\thttps://example.org\n"
      "floppy<n>.fileName\tfile\t\t\thttps://example.org\n"
      "nvram\tfile\t\t\thttps://example.org\n"
      "displayName\ttext\t\t\thttps://example.org\n"
      "bios.bootDelay\tnumber\tunit=ms\t\thttps://example.org\n");
  return known;
}

// The files that are there, for the check of the files that disks name.
const std::set<Text> kFilesThere = {u"disk.vmdk", u"disks/second.vmdk"};

std::vector<SettingProblem> problemsOf(const std::string& file) {
  KeyValueStore store;
  readVMXData(file, store, [](TextView) { return true; });
  ProblemList list(store, catalogue());
  list.setFileCheck([](TextView name) { return kFilesThere.contains(Text(name)); });
  list.findAll();
  return list.problems();
}

using P = SettingProblem;

TEST(SettingProblems, EachFixtureShowsItsProblems) {
  const struct {
    const char* rule;
    std::string file;
    std::vector<SettingProblem> problems;
  } cases[] = {
      {"a typical machine's file shows none",
       "config.version = \"8\"\nvirtualHW.version = \"19\"\ndisplayName = \"Build server\"\nguestOS = \"ubuntu-64\"\n"
       "memsize = \"4096\"\nnumvcpus = \"2\"\nfirmware = \"efi\"\nethernet0.present = \"TRUE\"\n"
       "ethernet0.virtualDev = \"vmxnet3\"\nscsi0:0.present = \"TRUE\"\nscsi0:0.fileName = \"disk.vmdk\"\n"
       "nvram = \"Build server.nvram\"\n",
       {}},
      {"a value not in a set that lists only some is no problem", "guestOS = \"debian12-64\"\n", {}},
      {"keys read as one, each with the other", "memsize = \"1024\"\nMEMSIZE = \"2048\"\n",
       {{u"MEMSIZE", P::kReadAsOne, u"memsize"}, {u"memsize", P::kReadAsOne, u"MEMSIZE"}}},
      {"quotation marks missing, half missing, or text after them",
       "a = 2048\nb = \"2048\nc = 2048\"\nmemsize = \"2048\" # 2 GB\n",
       {{u"a", P::kNoQuotationMarks, {}},
        {u"b", P::kNoClosingMark, {}},
        {u"c", P::kNoOpeningMark, {}},
        {u"memsize", P::kTextAfterClosing, u"# 2 GB"}}},
      {"typographic quotation marks", "memsize = \u201C2048\u201D\n", {{u"memsize", P::kTypographicMarks, {}}}},
      {"values not of their kind",
       "ethernet0.present = \"yes\"\nnumvcpus = \"two\"\nmemsize = \"2\"\nbios.bootDelay = \"-\"\n"
       "ethernet1.virtualDev = \"vmxnet4\"\nfirmware = \"EFI\"\n",
       {{u"bios.bootDelay", P::kNotNumber, {}},
        {u"ethernet0.present", P::kNotBoolean, {}},
        {u"ethernet1.virtualDev", P::kNotAValue, u"\"e1000\", \"e1000e\", \"vmxnet3\""},
        {u"memsize", P::kBelowLeast, u"4"},
        {u"numvcpus", P::kNotNumber, {}}}},
      {"out of range, not a multiple, and a number added to a known key",
       "memsize = \"131072\"\nMemSize2 = \"1\"\nnumvcpus = \"3\"\n",
       {{u"memsize", P::kAboveGreatest, u"65536"}, {u"MemSize2", P::kSlipOfKnownKey, u"memsize"}}},
      {"not a multiple", "memsize = \"1023\"\n", {{u"memsize", P::kNotMultiple, u"4"}}},
      {"control characters in a key and a value", std::string("a\x01 = \"1\"\nb = \"x\0y\"\n", 19),
       {{u"a\x01", P::kControlInKey, u"U+0001"}, {u"b", P::kControlInValue, u"U+0000"}}},
      {"a slip of a known key", "memsze = \"1024\"\nethernet2.virtualDve = \"e1000\"\n",
       {{u"ethernet2.virtualDve", P::kSlipOfKnownKey, u"ethernet2.virtualDev"},
        {u"memsze", P::kSlipOfKnownKey, u"memsize"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    const std::vector<SettingProblem> found = problemsOf(c.file);
    EXPECT_EQ(found.size(), c.problems.size());
    for (std::size_t i = 0; i < found.size() && i < c.problems.size(); ++i) {
      EXPECT_EQ(found[i].key, c.problems[i].key) << i;
      EXPECT_EQ(found[i].kind, c.problems[i].kind) << toUTF8(found[i].key);
      EXPECT_EQ(found[i].detail, c.problems[i].detail) << toUTF8(found[i].key);
    }
  }
}

// A present disk whose file is not there is a problem; a device that is no file, one that is not
// there or does not start connected, and a file that is there, are none.
TEST(SettingProblems, TheFileOfAPresentDiskIsLookedFor) {
  const struct {
    const char* rule;
    std::string file;
    bool missing;
  } cases[] = {
      {"a present disk without its file", "scsi0:0.present = \"TRUE\"\nscsi0:0.fileName = \"gone.vmdk\"\n", true},
      {"present in any letter case", "scsi0:0.present = \"true\"\nscsi0:0.fileName = \"gone.vmdk\"\n", true},
      {"its file there, in a folder", "scsi0:1.present = \"TRUE\"\nscsi0:1.fileName = \"disks/second.vmdk\"\n", false},
      {"a disk that is not present", "scsi0:0.present = \"FALSE\"\nscsi0:0.fileName = \"gone.vmdk\"\n", false},
      {"a disk without a presence", "scsi0:0.fileName = \"gone.vmdk\"\n", false},
      {"a raw CD drive of the host",
       "sata0:1.present = \"TRUE\"\nsata0:1.deviceType = \"cdrom-raw\"\nsata0:1.fileName = \"auto detect\"\n", false},
      {"auto detect", "sata0:1.present = \"TRUE\"\nsata0:1.fileName = \"Auto Detect\"\n", false},
      {"a device node", "sata0:1.present = \"TRUE\"\nsata0:1.fileName = \"/dev/sr0\"\n", false},
      {"an image that does not start connected",
       "sata0:1.present = \"TRUE\"\nsata0:1.startConnected = \"FALSE\"\nsata0:1.fileName = \"x.iso\"\n", false},
      {"a floppy image", "floppy0.present = \"TRUE\"\nfloppy0.fileType = \"file\"\nfloppy0.fileName = \"a.flp\"\n",
       true},
      {"a floppy drive of the host", "floppy0.present = \"TRUE\"\nfloppy0.fileName = \"/dev/fd0\"\n", false},
      {"a file setting of no device", "nvram = \"gone.nvram\"\n", false},
  };
  for (const auto& c : cases) {
    const std::vector<SettingProblem> found = problemsOf(c.file);
    const bool missing = std::any_of(found.begin(), found.end(), [](const SettingProblem& p) {
      return p.kind == SettingProblem::kFileMissing;
    });
    EXPECT_EQ(missing, c.missing) << c.rule;
    EXPECT_EQ(found.size(), c.missing ? 1u : 0u) << c.rule;
  }
}

// After each change, the list is what finding every problem anew gives.
TEST(SettingProblems, TheListFollowsEachChangeAsAFreshLookWouldFindIt) {
  KeyValueStore store;
  readVMXData("memsize = \"1024\"\nscsi0:0.present = \"FALSE\"\nscsi0:0.fileName = \"gone.vmdk\"\nb = \"1\"\n", store,
              [](TextView) { return true; });
  ProblemList list(store, catalogue());
  const FileIsThere check = [](TextView name) { return kFilesThere.contains(Text(name)); };
  list.setFileCheck(check);
  list.findAll();
  const struct {
    const char* rule;
    const char16_t* key;
    const char16_t* value;  // null: removed
    std::size_t problems;
  } steps[] = {
      {"a pair made", u"MEMSIZE", u"\"2048\"", 2},
      {"a value made wrong", u"b", u"1", 3},
      {"the pair undone", u"MEMSIZE", nullptr, 1},
      {"a disk made present names its missing file", u"scsi0:0.present", u"\"TRUE\"", 2},
      {"its file named anew", u"scsi0:0.fileName", u"\"disk.vmdk\"", 1},
      {"a value mended", u"b", u"\"1\"", 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.rule);
    if (step.value)
      store.setObject(step.value, step.key);
    else
      store.removeObjectForKey(step.key);
    list.entriesChanged({TextView(step.key)});
    ProblemList fresh(store, catalogue());
    fresh.setFileCheck(check);
    fresh.findAll();
    EXPECT_EQ(list.problems(), fresh.problems());
    EXPECT_EQ(list.problems().size(), step.problems);
  }
}

// Random steps over keys that meet in every way a problem hangs on another key (letter case, beyond
// ASCII too; a device's presence, start and kind beside its file name), some steps many keys at once:
// after each, the list kept current is what a fresh look finds.
TEST(SettingProblems, AfterAnyStepsTheListIsWhatAFreshLookFinds) {
  const std::vector<Text> keys = {u"memsize",         u"MEMSIZE",          u"MemSize",         u"scsi0:0.present",
                                  u"SCSI0:0.Present", u"scsi0:0.fileName", u"scsi0:0.filename", u"scsi0:0.deviceType",
                                  u"sata0:1.startConnected", u"sata0:1.fileName", u"sata0:1.present",
                                  u"K\u00C9y",        u"k\u00C9y",          u"K\u00E9y",         u"memsze",
                                  u"floppy0.fileType", u"floppy0.present",  u"floppy0.fileName"};
  const std::vector<Text> values = {u"\"TRUE\"", u"\"FALSE\"", u"\"gone.vmdk\"", u"\"disk.vmdk\"", u"1024",
                                    u"\"file\"",  u"\"cdrom-raw\""};
  const FileIsThere check = [](TextView name) { return kFilesThere.contains(Text(name)); };
  std::mt19937 random(28);
  for (int round = 0; round < 40; ++round) {
    KeyValueStore store;
    ProblemList list(store, catalogue());
    list.setFileCheck(check);
    list.findAll();
    for (int step = 0; step < 30; ++step) {
      // A step of one key mostly, sometimes of many, as a paste or a delete of several rows.
      const std::size_t changed = random() % 4 == 0 ? 1 + random() % keys.size() : 1;
      std::vector<TextView> stepKeys;
      for (std::size_t i = 0; i < changed; ++i) {
        const Text& key = keys[random() % keys.size()];
        if (random() % 3 == 0)
          store.removeObjectForKey(key);
        else
          store.setObject(values[random() % values.size()], key);
        stepKeys.push_back(key);
      }
      list.entriesChanged(stepKeys);
      ProblemList fresh(store, catalogue());
      fresh.setFileCheck(check);
      fresh.findAll();
      ASSERT_EQ(list.problems(), fresh.problems()) << "round " << round << ", step " << step;
    }
  }
}

// A step of thousands of keys, as a Delete or its Undo of many rows, is sought in parts at once: the
// list is still what a fresh look finds, and the keys named as standing beside others like them are
// all that keyReadAsOneWith can find a twin for.
TEST(SettingProblems, AStepOfManyKeysFindsWhatAFreshLookFinds) {
  KeyValueStore store;
  std::vector<Text> keys;
  for (int i = 0; i < 8000; ++i) {  // enough that a step of all of them, or of half, is split
    const Text n = fromUTF8(std::to_string(i));
    for (const Text& key : {u"scsi" + n + u":0.present", u"scsi" + n + u":0.fileName"}) keys.push_back(key);
    if (i % 7 == 0) keys.push_back(u"SCSI" + n + u":0.Present");
    if (i % 13 == 0) keys.push_back(u"scsi" + n + u":0.FILENAME");
    if (i % 11 == 0) {
      keys.push_back(u"K\u00C9y" + n);
      keys.push_back(u"k\u00C9y" + n);
    }
  }
  const FileIsThere check = [](TextView name) { return kFilesThere.contains(Text(name)); };
  for (std::size_t i = 0; i < keys.size(); ++i) store.setObject(i % 3 ? u"\"TRUE\"" : u"\"disk.vmdk\"", keys[i]);
  ProblemList list(store, catalogue());
  list.setFileCheck(check);
  list.findAll();
  for (const bool inOrder : {false, true}) {
    // Some gone, some with another value: as made, all but the file names, whose problems hang on the
    // others; then every key, in the store's order.
    std::vector<Text> changed;
    // In order: the keys the store holds before, which are all that this pass changes.
    if (inOrder) store.forEachInOrder([&](TextView key, TextView) { changed.emplace_back(key); });
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const TextView key = keys[i];
      if (!inOrder && key.size() > 8 && equalIgnoringASCIICase(key.substr(key.size() - 8), u"fileName")) continue;
      if (i % 5 == 0)
        store.removeObjectForKey(keys[i]);
      else
        store.setObject(i % 2 ? u"\"gone.vmdk\"" : u"\"FALSE\"", keys[i]);
      if (!inOrder) changed.push_back(keys[i]);
    }
    const std::vector<TextView> stepKeys(changed.begin(), changed.end());
    list.entriesChanged(stepKeys);
    ProblemList fresh(store, catalogue());
    fresh.setFileCheck(check);
    fresh.findAll();
    ASSERT_EQ(list.problems(), fresh.problems()) << (inOrder ? "in order" : "as made");
    const std::vector<std::size_t>& named = list.changedKeysWithOthersLike();
    std::size_t next = 0;
    for (std::size_t i = 0; i < stepKeys.size(); ++i) {
      const bool isNamed = next < named.size() && named[next] == i;
      if (isNamed) ++next;
      if (!isNamed) {
        EXPECT_EQ(keyReadAsOneWith(store, stepKeys[i]), std::nullopt) << toUTF8(stepKeys[i]);
      }
    }
    EXPECT_EQ(next, named.size()) << "named in ascending order, each once";
    EXPECT_FALSE(named.empty());
  }
}

TEST(SettingProblems, EachProblemSaysWhatIsWrongAndWhatWouldMendIt) {
  const struct {
    SettingProblem problem;
    const char16_t* text;
    const char16_t* mend;
  } cases[] = {
      {{u"memsze", P::kSlipOfKnownKey, u"memsize"}, u"did you mean memsize?", u"Rename the key memsize"},
      {{u"a", P::kReadAsOne, u"A"}, u"differs from A only in letter case; the hypervisor reads them as one setting",
       u"Keep one of the two"},
      {{u"m", P::kTextAfterClosing, u"# 2 GB"}, u"text follows the closing quotation mark: # 2 GB",
       u"Remove what follows the closing mark, or make it a comment line of its own"},
      {{u"memsize", P::kBelowLeast, u"4"}, u"the value is below the least it takes, 4", u"Write 4 or more"},
      {{u"d", P::kFileMissing, u"gone.vmdk"}, u"the file gone.vmdk is not there",
       u"Name a file that is there, or put the file there"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(problemText(c.problem), c.text);
    EXPECT_EQ(problemMend(c.problem), c.mend);
  }
}

}  // namespace
}  // namespace trellwick
