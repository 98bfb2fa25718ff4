// Replays the fuzz target's seed corpus, regression cases included, through the same checks that the fuzz
// target runs (tests/fuzz/reader_checks.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/key_value_store.h"
#include "platform/foundation/text.h"
#include "tests/fuzz/reader_checks.h"

namespace trellwick {
namespace {

namespace fs = std::filesystem;

// Each fault starts on a line of its own; no faults give an empty string.
std::string joined(const std::vector<std::string>& faults) {
  std::string out;
  for (const std::string& fault : faults) out += "\n  " + fault;
  return out;
}

// Directory order is unspecified, so the paths are sorted to replay and report seeds in a steady
// order. Subdirectories are not entered.
std::vector<fs::path> seeds() {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(fs::path(TRELLWICK_FIXTURES) / "fuzz-seeds"))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(FuzzReplay, EverySeedKeepsEveryProperty) {
  const std::vector<fs::path> paths = seeds();
  // Without this floor, an empty directory would let the loop below pass having checked nothing.
  ASSERT_GE(paths.size(), 10u) << "the seed corpus is missing";
  for (const fs::path& path : paths) {
    // Binary mode keeps the bytes as stored, with no translation of line endings on platforms that
    // do it.
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The extra parentheses stop this from being parsed as a function declaration.
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::string> faults = readerFaults(input);
    // A seed with faults does not end the loop, so one run reports every failing seed.
    EXPECT_TRUE(faults.empty()) << path.filename() << ":" << joined(faults);
  }
}

// The checks must fail where the property fails: stores that no read makes, which the text cannot carry.
TEST(FuzzReplay, ChecksReportAStoreThatDoesNotReadBack) {
  struct Case {
    const char* rule;
    Text key;
    Text value;
  };
  const Case cases[] = {
      {"a key holding '=' is divided at it", u"a=b", u"1"},
      {"a value holding LF is divided into two lines", u"k", u"one\ntwo"},
      {"a key beginning with '#' reads as a comment", u"#k", u"1"},
      {"a value ending in a space is trimmed", u"k", u"v "},
  };
  for (const Case& c : cases) {
    KeyValueStore store;
    store.setObject(c.value, c.key);
    EXPECT_FALSE(storeReadBackFaults(store).empty()) << c.rule;
  }

  // The counterpart to the cases above: checks that reported faults for every store would pass
  // those but fail here. An empty key with an empty value must read back too.
  KeyValueStore readable;
  readable.setObject(u"\"5000\"", u"bios.bootDelay");
  readable.setObject(u"", u"");
  EXPECT_TRUE(storeReadBackFaults(readable).empty()) << joined(storeReadBackFaults(readable));
}

}  // namespace
}  // namespace trellwick
