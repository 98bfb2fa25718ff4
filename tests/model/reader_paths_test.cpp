// The reader finds blank lines, comments and '=' in the bytes and decodes only keys and values, but
// decodes a whole line whose trimmed bytes begin or end beyond ASCII; the sort orders most keys by
// packed prefixes and the rest by their full forms. Files built to take every one of those paths must
// read exactly as the plain whole-text reading of the fuzz target's checks reads them.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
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

// Everything a read gives: its result, the questions asked and the progress told, in order, and the
// store it left, by its walk in no defined order and by its sorted order.
struct Reading {
  VMXReadResult result;
  std::vector<Text> questions;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  std::vector<std::pair<Text, Text>> entries;
  std::vector<Text> order;
  friend bool operator==(const Reading&, const Reading&) = default;
};

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

// Reads `bytes` divided as `division` says, answering question i by bit i % 8 of `answers`, and
// stopping at progress report `stopAt` (kNever: none; no listener at all without `tellsProgress`).
Reading readDivided(std::string_view bytes, ReadDivision division, unsigned char answers, bool tellsProgress,
                    std::size_t stopAt = kNever, bool asText = false) {
  const ReadDivision before = readDivision();
  readDivision() = division;
  Reading reading;
  KeyValueStore store;
  const UnrecognizedLineQuestion ask = [&](TextView line) {
    const std::size_t i = reading.questions.size();
    reading.questions.emplace_back(line);
    return ((answers >> (i % 8)) & 1) != 0;
  };
  const ReadProgress progress = [&](std::uint64_t done, std::uint64_t total) {
    reading.progress.emplace_back(done, total);
    return reading.progress.size() - 1 != stopAt;
  };
  if (asText)
    reading.result = readVMXText(fromUTF8(bytes), store, ask);
  else
    reading.result = readVMXData(bytes, store, ask, tellsProgress ? progress : ReadProgress());
  readDivision() = before;
  store.forEach([&](TextView key, TextView value) { reading.entries.emplace_back(key, value); });
  for (EntryIndex i = 0; i < static_cast<EntryIndex>(store.count()); ++i)
    reading.order.emplace_back(*store.ithKey(i));
  return reading;
}

// A file read in parts on several threads, parts of any size down to one byte (so that a part ends
// after every line, and parts end inside CR LF and after runs of breaks), gives what a read on one
// thread gives: the same store, result, questions and progress, and the same stop at a question.
TEST(DividedReads, GiveWhatAReadOnOneThreadGives) {
  std::mt19937 random(2029);
  std::vector<std::string> files = {"",
                                    "\n",
                                    "\r\n",
                                    "\r",
                                    "a=b",
                                    "a = b\r\n",
                                    "# only\n",
                                    "x",
                                    "x\ny = 1",
                                    "\n\n\r\r\n\n  \n",
                                    "k = 1\nk = 2\nK = 3\nk = 4",
                                    "# Edited with Trellwick 1\n\na = 1\n"};
  for (int breakKind = -1; breakKind < static_cast<int>(kBreaks.size()); ++breakKind)
    for (int round = 0; round < 6; ++round) files.push_back(file(random, 1 + random() % 300, breakKind));
  // Bytes that are not UTF-8, read as Mac OS Roman; a set that a declaration names, read by its table.
  files.push_back("\xFF" + file(random, 200, -1));
  files.push_back(".encoding = \"windows-1252\"\nname = \"Caf\xE9\"\n" + file(random, 200, 2));
  const ReadDivision oneThread{1, 0};
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string& bytes = files[f];
    for (const unsigned char answers : {0xFF, 0xF7, 0x00}) {
      const Reading expected = readDivided(bytes, oneThread, answers, true);
      // Some with the threads let run only a part or two ahead of the store.
      for (const ReadDivision division : std::initializer_list<ReadDivision>{
               {4, 1, 0}, {4, 1, 1}, {4, 2, 0}, {4, 3, 2}, {4, 7, 0}, {4, 64, 1}, {4, 1000, 0}}) {
        EXPECT_EQ(readDivided(bytes, division, answers, true), expected)
            << "file " << f << ", answers " << int(answers) << ", parts of " << division.partBytes << ", "
            << division.partsAhead << " ahead";
      }
      if (answers == 0xFF) {
        EXPECT_EQ(readDivided(bytes, {3, 5}, answers, false, kNever, true),
                  readDivided(bytes, oneThread, answers, false, kNever, true))
            << "file " << f << " as text";
      }
    }
  }
  // A file large enough for the reader to divide by sizes of its own, its first parts small and each
  // twice the last, and to look at its bytes on more threads than read its parts.
  const std::string large = file(random, 40000, -1);
  ASSERT_GE(large.size(), std::size_t{256} << 10);
  for (const unsigned char answers : {0xFF, 0xF7})
    for (const std::size_t ahead : {0, 1})
      EXPECT_EQ(readDivided(large, {4, 0, ahead}, answers, true),
                readDivided(large, oneThread, answers, true))
          << "the large file, answers " << int(answers) << ", " << ahead << " ahead";
}

// Progress is told every few megabytes at the start of a line; a read divided in parts tells it at the
// same lines, and stops where a read on one thread stops when told to.
TEST(DividedReads, TellProgressAndStopWhereAReadOnOneThreadDoes) {
  std::mt19937 random(1);
  std::string bytes;
  while (bytes.size() < 3 * kProgressInterval) bytes += file(random, 2000, -1);
  // A line that reaches across the place where the second report is due.
  bytes.insert(bytes.find('\n', kProgressInterval - 60) + 1, "long = \"" + std::string(100, 'x') + "\"\r\n");
  for (const std::size_t stopAt : std::initializer_list<std::size_t>{kNever, 1, 2}) {
    const Reading expected = readDivided(bytes, {1, 0}, 0xFF, true, stopAt);
    if (stopAt == kNever) {
      EXPECT_GE(expected.progress.size(), 4u);
    }
    for (const std::size_t partBytes : std::initializer_list<std::size_t>{0, 100000, 1 << 20})
      EXPECT_EQ(readDivided(bytes, {6, partBytes}, 0xFF, true, stopAt), expected)
          << "stopped at " << stopAt << ", parts of " << partBytes;
  }
}

}  // namespace
}  // namespace trellwick
