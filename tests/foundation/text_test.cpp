#include "platform/foundation/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace trellwick {
namespace {

TEST(UTF8Decoding, CountsCodeUnitsOfStrictUTF8AndRejectsEverythingElse) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::size_t> units;
  };
  const std::vector<Case> cases = {
      {"empty", "", 0},
      {"ascii", "bios.bootDelay = \"5000\"", 23},
      {"two-byte e acute", "\xC3\xA9", 1},
      {"three-byte euro", "\xE2\x82\xAC", 1},
      {"four-byte emoji is a surrogate pair", "\xF0\x9F\x98\x80", 2},
      {"highest code point", "\xF4\x8F\xBF\xBF", 2},
      {"lone continuation byte", "\x80", std::nullopt},
      {"0xE9 alone", "caf\xE9", std::nullopt},
      {"overlong slash, two bytes", "\xC0\xAF", std::nullopt},
      {"overlong NUL, two bytes", "\xC1\x80", std::nullopt},
      {"overlong, three bytes", "\xE0\x80\xAF", std::nullopt},
      {"overlong, four bytes", "\xF0\x80\x80\xAF", std::nullopt},
      {"encoded high surrogate", "\xED\xA0\x80", std::nullopt},
      {"encoded low surrogate", "\xED\xBF\xBF", std::nullopt},
      {"last before surrogates", "\xED\x9F\xBF", 1},
      {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"F5 lead byte", "\xF5\x80\x80\x80", std::nullopt},
      {"truncated at the end", "abc\xE2\x82", std::nullopt},
      {"truncated before ascii",
       "\xE2\x82"
       "abcdefghij",
       std::nullopt},
      {"invalid after eight ascii bytes", "abcdefgh\xFF", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8DecodedLength(c.bytes), c.units) << c.name;
    if (c.units) {
      Text decoded;
      appendDecodedUTF8(c.bytes, decoded);
      EXPECT_EQ(decoded.size(), *c.units) << c.name;
      EXPECT_EQ(toUTF8(decoded), c.bytes) << c.name << ": encoding gives the bytes back";
    }
  }
}

// Sequences at every place of the sixteen bytes looked at together, alone and in runs, with ASCII
// runs of every length before them and after: counted, decoded and replaced as one byte at a time would.
TEST(UTF8Decoding, SequencesAtEveryPlaceOfABlockOfSixteen) {
  struct Piece {
    std::string bytes;
    Text units;  // what decoding gives, U+FFFD for each byte of what is not UTF-8
    bool valid;
  };
  const std::vector<Piece> pieces = {
      {"\xC3\xA9", u"\u00E9", true},
      {"\xE6\x97\xA5", u"\u65E5", true},
      {"\xF0\x9F\x98\x80", u"\U0001F600", true},
      {"\xFF", u"\uFFFD", false},
      {"\xE2\x82", u"\uFFFD\uFFFD", false},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
  };
  for (const Piece& piece : pieces)
    for (std::size_t before = 0; before <= 33; ++before)
      for (std::size_t run = 1; run <= 3; ++run)
        for (const std::size_t after : {0, 1, 17}) {
          std::string bytes(before, 'a');
          Text expected(before, u'a');
          for (std::size_t i = 0; i < run; ++i) {
            bytes += piece.bytes;
            expected += piece.units;
          }
          bytes += std::string(after, 'z') + piece.bytes;
          expected += Text(after, u'z') + piece.units;
          const std::string name = "piece " + std::to_string(&piece - pieces.data()) + " after " +
                                   std::to_string(before) + " bytes, " + std::to_string(run) + " times, " +
                                   std::to_string(after) + " ASCII bytes after";
          std::vector<char16_t> out(bytes.size());
          const char16_t* end = decodeUTF8(bytes, out.data());
          ASSERT_EQ(Text(out.data(), static_cast<std::size_t>(end - out.data())), expected) << name;
          ASSERT_EQ(utf8ReadingOf(bytes).units, expected.size()) << name;
          ASSERT_EQ(utf8DecodedLength(bytes), piece.valid ? std::optional(expected.size()) : std::nullopt)
              << name;
        }
}

// Every lead byte beyond ASCII with every second byte and a choice of third and fourth, each at every
// place of a block and across the end of one, amid text beyond ASCII (so that no block is all ASCII) or
// at the very end: the check sixteen bytes at a time gives what reading a sequence at a time gives.
TEST(UTF8Decoding, EveryFirstTwoBytesOfASequenceAnywhereInABlockCheckAsOneAtATime) {
  const std::string beyond = "\xC3\xA9\xE6\x97\xA5";  // a sequence of two bytes and one of three
  std::string filler;
  while (filler.size() < 40) filler += beyond;
  const std::string tails[] = {"", "\x80", "\xBF", "\x80\x80", "\x8F\xBF", "\x80\x41", "\xBF\xBF\xBF"};
  for (int lead = 0x80; lead <= 0xFF; ++lead)
    for (int second = 0; second <= 0xFF; ++second)
      for (const std::string& tail : tails) {
        const std::string sequence = std::string{static_cast<char>(lead), static_cast<char>(second)} + tail;
        for (const std::size_t at : {std::size_t{13}, std::size_t{15}, std::size_t{17}}) {
          for (const bool atTheEnd : {false, true}) {
            const std::string bytes = filler.substr(0, at) + sequence + (atTheEnd ? "" : filler);
            const UTF8Reading reading = utf8ReadingOf(bytes);
            const std::optional<std::size_t> expected =
                reading.replaced == 0 ? std::optional(reading.units) : std::nullopt;
            ASSERT_EQ(utf8DecodedLength(bytes), expected)
                << std::hex << lead << " " << second << " + " << tail.size() << " at " << std::dec << at
                << (atTheEnd ? ", at the end" : "");
          }
        }
      }
}

TEST(UTF8Encoding, WritesLoneSurrogatesAsReplacementCharacter) {
  EXPECT_EQ(toUTF8(Text(u"a") + char16_t(0xD800) + u"b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(toUTF8(Text(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(toUTF8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(MacRomanDecoding, FollowsThePublishedMapping) {
  const char16_t* table = macRomanTable();
  ASSERT_NE(table, nullptr);
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(table[b], char16_t(b)) << b;
  EXPECT_EQ(table[0xE9], u'\u00C8');  // È
  EXPECT_EQ(table[0xDB], u'\u20AC');  // €
  EXPECT_EQ(table[0x80], u'\u00C4');  // Ä
  EXPECT_EQ(table[0xCA], u'\u00A0');  // no-break space
  Text out(4, u'\0');
  out.resize(static_cast<std::size_t>(decodeMacRoman("caf\xE9", table, out.data()) - out.data()));
  EXPECT_EQ(out, u"caf\u00C8");
}

TEST(Trimming, RemovesExactlyTheWhitespaceAndNewlineSet) {
  const std::vector<char16_t> members = {
      0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
      0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char16_t c : members) {
    EXPECT_TRUE(isWhitespaceOrNewline(c)) << std::hex << int(c);
    const Text padded = Text(1, c) + u"a" + Text(1, c) + u"b" + Text(1, c);
    EXPECT_EQ(trimmed(padded), Text(u"a") + c + u"b") << std::hex << int(c) << ": only the ends go";
  }
  const std::vector<char16_t> nearMisses = {0x0000, 0x0008, 0x000E, 0x001F, 0x0084, 0x0086, 0x00AD,
                                            0x180E, 0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF, 0x001C};
  for (const char16_t c : nearMisses) {
    EXPECT_FALSE(isWhitespaceOrNewline(c)) << std::hex << int(c);
    const Text padded = Text(1, c) + u"a" + Text(1, c);
    EXPECT_EQ(trimmed(padded), padded) << std::hex << int(c);
  }
  for (char32_t c = 0; c <= 0xFFFF; ++c)  // the members are all there are
    ASSERT_EQ(isWhitespaceOrNewline(static_cast<char16_t>(c)),
              std::find(members.begin(), members.end(), c) != members.end())
        << std::hex << int(c);
  EXPECT_EQ(trimmed(u" \t\r\n "), u"");
  EXPECT_EQ(trimmed(u""), u"");
}

TEST(Numbers, DigitsStandInGroupsOfThreeFromTheRight) {
  const struct Case {
    std::size_t count;
    Text written;
  } cases[] = {
      {0, u"0"},
      {999, u"999"},
      {1000, u"1,000"},
      {10'000, u"10,000"},
      {100'000'002, u"100,000,002"},
      {18'446'744'073'709'551'615u, u"18,446,744,073,709,551,615"},
  };
  for (const Case& c : cases) EXPECT_EQ(groupedDigits(c.count), c.written) << c.count;
}

// A cut keeps at most the length asked for, and never half of a character past U+FFFF: a surrogate
// pair across the cut goes whole.
TEST(Cutting, KeepsAtMostTheLengthAndNeverHalfACharacter) {
  const Text face = u"\U0001F600";  // two code units
  const struct Case {
    const char* rule;
    Text text;
    std::size_t length;
    TextPart kept;
    Text cut;
  } cases[] = {
      {"a text no longer stays whole", u"abc", 3, TextPart::kBeginning, u"abc"},
      {"a longer one keeps its first units", u"abcdef", 4, TextPart::kBeginning, u"abcd"},
      {"or its last units", u"abcdef", 4, TextPart::kEnd, u"cdef"},
      {"a pair across the end of a beginning goes", u"abc" + face + u"d", 4, TextPart::kBeginning, u"abc"},
      {"a pair before the cut stays", u"ab" + face + u"cd", 4, TextPart::kBeginning, u"ab" + face},
      {"a pair across the start of an end goes", u"a" + face + u"bcd", 4, TextPart::kEnd, u"bcd"},
      {"a pair after the cut stays", u"ab" + face + u"cd", 4, TextPart::kEnd, face + u"cd"},
      {"a pair that is the whole text stays whole", face, 2, TextPart::kBeginning, face},
      {"nothing", u"abc", 0, TextPart::kBeginning, u""},
      {"nothing of the end", u"abc", 0, TextPart::kEnd, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(cutToLength(c.text, c.length, c.kept), c.cut) << c.rule;
}

// The ASCII shortcuts that reading, sorting and filtering take agree with the full rules on every
// ASCII unit: lowering is the case folding, the blank test is the trimming set, and neither touches
// anything beyond ASCII.
TEST(ASCIIShortcuts, AgreeWithTheFullRulesOnASCIIAndLeaveTheRestAlone) {
  for (char16_t c = 0; c < kFirstBeyondASCII; ++c) {
    EXPECT_EQ(Text(1, lowerASCII(c)), caselessForm(Text(1, c))) << int(c);
    EXPECT_EQ(isASCIIBlank(c), isWhitespaceOrNewline(c)) << int(c);
  }
  for (const char16_t c : {u'\u00C0', u'\u0130', u'\uFF21', u'\u212A'}) EXPECT_EQ(lowerASCII(c), c) << int(c);
  for (const char16_t c : {u'\u0085', u'\u00A0', u'\u2028', u'\u3000'})
    EXPECT_FALSE(isASCIIBlank(c)) << int(c);

  EXPECT_EQ(trimmedASCII(" \t\v\f\r\n key = v \t"), "key = v");
  EXPECT_EQ(trimmedASCII("\xC2\xA0key\xC2\xA0"), "\xC2\xA0key\xC2\xA0") << "bytes beyond ASCII stay";
  EXPECT_EQ(trimmedASCII(std::string_view("\0k\0", 3)), std::string_view("\0k\0", 3));
  EXPECT_EQ(trimmedASCII(" \t "), "");
  EXPECT_EQ(trimmedASCII(""), "");
}

TEST(CaseInsensitiveCompare, FoldsCaseAndDecomposesThenComparesCodeUnits) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int sign;
  };
  const std::vector<Case> cases = {
      {u"bios.bootDelay", u"BIOS.BOOTDELAY", 0},
      {u"\"TRUE\"", u"\"true\"", 0},
      {u"TRUE", u"\"TRUE\"", 1},
      {u"abc", u"abcd", -1},
      {u"", u"", 0},
      {u"", u"a", -1},
      {u"a.b", u"a_b", -1},  // '.' before '_'
      {u"a1", u"a_", -1},    // digits before '_'
      {u"a_", u"aA", -1},    // '_' before every letter, capital or small
      {u"a_", u"aZ", -1},
      {u"Remote", u"msg", 1},           // no plain code-unit order: R folds to r
      {u"\u00E9", u"e\u0301", 0},       // precomposed and decomposed é
      {u"\u00C9", u"e\u0301", 0},       // capital É
      {u"\u00E9t\u00E9", u"ETE", 1},    // the combining mark follows the base letter
      {u"stra\u00DFe", u"STRASSE", 0},  // ß folds to ss
      {u"\u212A", u"k", 0},             // Kelvin sign
      {u"\u03A3", u"\u03C2", 0},        // sigma forms
      {u"z", u"\u00E9", 1},             // é decomposes to e and its accent
  };
  for (const Case& c : cases) {
    const int result = caseInsensitiveCompare(c.a, c.b);
    const int sign = (result > 0) - (result < 0);
    EXPECT_EQ(sign, c.sign) << toUTF8(c.a) << " vs " << toUTF8(c.b);
    const int reverse = caseInsensitiveCompare(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign) << toUTF8(c.b) << " vs " << toUTF8(c.a);
  }
}

// The table's forms against ICU's whole-text path: every BMP unit alone, after a letter and before a
// combining mark, and every text of up to three units from a set that holds what joins badly (marks
// that reorder, one that folds to a letter, a starter that decomposes to marks, surrogates).
TEST(CaselessForm, AppendedFormIsTheWholeTextsForm) {
  const auto appended = [](TextView text) {
    Text out = u"kept";
    appendCaselessForm(text, out);
    return out;
  };
  const auto expected = [](TextView text) { return u"kept" + caselessForm(text); };
  for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const char16_t c = static_cast<char16_t>(unit);
    for (const Text& text : {Text(1, c), Text(u"A") + c, Text(1, c) + u"\u0301"})
      ASSERT_EQ(appended(text), expected(text)) << "U+" << std::hex << static_cast<unsigned>(unit);
  }
  const std::vector<Text> parts = {
      u"a",      u"I",      u"\u00E9", u"\u0301", u"\u0323",     u"\u0345",     u"\u1FB3",
      u"\u0390", u"\u00DF", u"\u1E9E", u"\u0130", u"\u0131",     u"\u03A3",     u"\u03C2",
      u"\uFB03", u"\uAC00", u"\u0F73", u"\u212A", u"\U0001F600", u"\U00010400", Text(1, u'\xD800')};
  for (const Text& a : parts)
    for (const Text& b : parts)
      for (const Text& c : parts) {
        const Text text = a + b + c;
        ASSERT_EQ(appended(text), expected(text)) << toUTF8(text);
      }
}

}  // namespace
}  // namespace trellwick
