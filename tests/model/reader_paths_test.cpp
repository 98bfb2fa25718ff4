// The reader finds blank lines, comments and '=' in the bytes and decodes only keys and values, but
// decodes a whole line whose trimmed bytes begin or end beyond ASCII; the sort orders most keys by
// packed prefixes and the rest by their full forms. Files built to take every one of those paths must
// read exactly as the plain whole-text reading of the fuzz target's checks reads them.

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/key_value_store.h"
#include "model/vmx_format.h"
#include "platform/foundation/text.h"
#include "tests/fuzz/reader_checks.h"

namespace trellwick {
namespace {

std::string joined(const std::vector<std::string>& faults) {
  std::string out;
  for (const std::string& fault : faults) out += "\n  " + fault;
  return out;
}

// Pieces of lines as UTF-8: white space of ASCII and beyond (U+0085, U+00A0, U+1680, U+2000, U+2028,
// U+202F, U+3000), characters that fold or decompose, and the characters the reader looks for.
const std::vector<std::string> kBlanks = {
    " ",           "\t",           "\v",           "\f",           "\xC2\x85",
    "\xC2\xA0",    "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\xA8", "\xE2\x80\xAF",
    "\xE3\x80\x80"};
const std::vector<std::string> kLetters = {"a",
                                           "B",
                                           "z",
                                           "Z",
                                           "_",
                                           ".",
                                           "0",
                                           "9",
                                           ":",
                                           "\xC3\xA9",
                                           "\xC3\x89",
                                           "e\xCC\x81",
                                           "\xC3\x9F",
                                           "\xC3\x85",
                                           "\xEF\xAC\x80",
                                           "\xF0\x9F\x98\x80",
                                           std::string(1, '\0'),
                                           "\x7F"};
const std::vector<std::string> kBreaks = {"\n", "\r", "\r\n", "\n\r"};

std::string pick(const std::vector<std::string>& from, std::mt19937& random) {
  return from[random() % from.size()];
}

std::string blanks(std::mt19937& random) {
  std::string out;
  for (unsigned n = random() % 3; n > 0; --n) out += pick(kBlanks, random);
  return out;
}

// A key of a shared beginning, longer or shorter than the packed prefix, then a few letters.
std::string key(std::mt19937& random) {
  static const std::vector<std::string> beginnings = {
      "", "ethernet", "Ethernet0.generated", "ethernet0.GENERATEDaddr", "sata0:1.", "\xC3\xA9tat.", "a"};
  std::string out = pick(beginnings, random);
  for (unsigned n = random() % 5; n > 0; --n) out += pick(kLetters, random);
  return out;
}

std::string line(std::mt19937& random) {
  switch (random() % 10) {
    case 0:
      return blanks(random);
    case 1:
      return blanks(random) + "# " + key(random);
    case 2:
      return blanks(random) + key(random) + blanks(random);  // asked about, or blank
    default:
      return blanks(random) + key(random) + blanks(random) + "=" + blanks(random) +
             (random() % 4 ? "\"" + key(random) + "\"" : key(random) + "=" + key(random)) + blanks(random);
  }
}

// A file of `lines` lines, every line ended by one kind of break or by any kind in turn.
std::string file(std::mt19937& random, std::size_t lines, int breakKind) {
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) {
    out += line(random);
    out += breakKind < 0 ? pick(kBreaks, random) : kBreaks[static_cast<std::size_t>(breakKind)];
  }
  if (random() % 2) out += line(random);  // a last line without a break
  return out;
}

TEST(ReaderPaths, EveryLineKindAndBreakReadsAsTheWholeTextReadingDoes) {
  std::mt19937 random(2007);
  for (int breakKind = -1; breakKind < static_cast<int>(kBreaks.size()); ++breakKind) {
    for (int round = 0; round < 60; ++round) {
      const std::size_t lines = round % 3 == 0 ? 400 : 1 + random() % 40;
      // Every question answered "ignore", or each in turn by the bits of a random byte.
      const char answers = round % 2 ? '\xFF' : static_cast<char>(random());
      const std::string input = std::string{answers, '\xFF'} + file(random, lines, breakKind);
      const std::vector<std::string> faults = readerFaults(input);
      ASSERT_TRUE(faults.empty()) << "break kind " << breakKind << ", round " << round << joined(faults);
    }
  }
}

TEST(ReaderPaths, MacOSRomanLinesWithItsNoBreakSpaceAtTheirEndsReadAsTheWholeTextReadingDoes) {
  // 0xCA is U+00A0 in Mac OS Roman, a member of the trimming set; 0x85 is a letter there.
  std::mt19937 random(1984);
  const std::vector<std::string> pieces = {"\xCA", " ", "\x85", "\xE9", "a", "B", "=", "#", "\x80", "key"};
  for (int round = 0; round < 200; ++round) {
    std::string text = "\xFF";  // no UTF-8 file holds this byte
    for (std::size_t lines = 1 + random() % 60; lines > 0; --lines) {
      for (unsigned n = random() % 8; n > 0; --n) text += pick(pieces, random);
      text += round % 2 ? "\r" : "\n";
    }
    const std::vector<std::string> faults = readerFaults("\xFF\xFF" + text);
    ASSERT_TRUE(faults.empty()) << "round " << round << joined(faults);
  }
}

TEST(ReaderPaths, ACRAloneEndsLinesAsLFDoes) {
  for (const std::string_view lineBreak : {"\n", "\r", "\r\n"}) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
      text += "key" + std::to_string(i) + " = \"" + std::to_string(i) + "\"" + std::string(lineBreak);
    text += "not a setting" + std::string(lineBreak) + "after = \"1\"";
    KeyValueStore store;
    std::size_t asked = 0;
    const VMXReadResult result = readVMXData(text, store, [&](TextView line) {
      ++asked;
      EXPECT_EQ(line, u"not a setting");
      return false;
    });
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(result, VMXReadResult(VMXReadResult::kCancelled, "UTF-8")) << "break of " << lineBreak.size();
    // Every line before the one given up at, and none after it.
    EXPECT_EQ(store.count(), 1000u);
    ASSERT_NE(store.objectForKey(u"key999"), nullptr);
    EXPECT_EQ(*store.objectForKey(u"key999"), u"\"999\"");
    EXPECT_EQ(store.objectForKey(u"after"), nullptr);
  }
}

}  // namespace
}  // namespace trellwick
