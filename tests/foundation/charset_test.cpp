// The character sets a file may name: which set each label stands for, and how its bytes decode.

#include "platform/foundation/charset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/encoding_labels.h"

namespace trellwick {
namespace {

using Form = Charset::Form;

// The expected name shows which of two ways a label takes: the web's own table, as "latin1" to
// windows-1252, or a set known by ICU's name, as "iso-2022-kr". Case and surrounding blanks do not
// matter, but a line break inside a label makes it no label at all.
TEST(Charset, LabelsStandForTheSetsTheWebMapsThemTo) {
  struct Case {
    const char* label;
    std::optional<std::string> name;  // none: no set
    // Compared only where a name is expected; the rows without one carry kUTF8 just to fill the
    // field.
    Form form;
  };
  const Case cases[] = {
      {"ISO-8859-1", "windows-1252", Form::kByTable},
      {" latin1\t", "windows-1252", Form::kByTable},
      {"US-ASCII", "windows-1252", Form::kByTable},
      {"ANSI_X3.4-1968", "windows-1252", Form::kByTable},
      {"Latin-1", "windows-1252", Form::kByTable},  // not the web's, but ICU's name of ISO-8859-1
      {"cp819", "windows-1252", Form::kByTable},
      {"utf8", "UTF-8", Form::kUTF8},
      {"unicode-1-1-utf-8", "UTF-8", Form::kUTF8},
      {"utf-16", "UTF-16LE", Form::kUTF16LE},
      {"UTF-16BE", "UTF-16BE", Form::kUTF16BE},
      {"ucs-2", "UTF-16LE", Form::kUTF16LE},
      {"UTF-32LE", "UTF-32LE", Form::kUTF32LE},
      {"sjis", "Shift_JIS", Form::kKeepsASCII},
      {"windows-31j", "Shift_JIS", Form::kKeepsASCII},
      {"ks_c_5601-1987", "EUC-KR", Form::kKeepsASCII},
      {"x-mac-roman", "macintosh", Form::kKeepsASCII},
      {"iso-8859-8-i", "ISO-8859-8-I", Form::kKeepsASCII},
      {"csISO2022JP", "ISO-2022-JP", Form::kStateful},
      {"iso-2022-kr", "iso-2022-kr", Form::kStateful},  // the web reads it as nothing; ICU reads it
      {"hz-gb-2312", "hz-gb-2312", Form::kHZ},
      {"x-user-defined", "x-user-defined", Form::kByTable},
      {"UTF-7", std::nullopt, Form::kUTF8},
      {"ibm-37", std::nullopt, Form::kUTF8},  // EBCDIC keeps no ASCII
      {"x-nothing-known", std::nullopt, Form::kUTF8},
      {"", std::nullopt, Form::kUTF8},
      {"utf-8\nlatin1", std::nullopt, Form::kUTF8},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<Charset> set = Charset::forLabel(c.label);
    // ASSERT ends the whole test at the first label that is wrongly known or unknown, so a null
    // set past this line is one the row expects, and the next line skips it before it is
    // dereferenced.
    ASSERT_EQ(set != nullptr, c.name.has_value()) << c.label;
    if (!set) continue;
    EXPECT_EQ(set->name(), *c.name) << c.label;
    EXPECT_EQ(set->form(), c.form) << c.label;
  }
  EXPECT_EQ(webEncodingOfLabel("ISO_8859-1:1987"), "windows-1252");
  EXPECT_EQ(webEncodingOfLabel("replacement"), std::nullopt);
}

// windows-1252 prints, for every byte ISO-8859-1 prints, the same character; of 0x80 to 0x9F, the
// five it prints nothing for are the control codes of their number, the others its published
// characters.
TEST(Charset, Windows1252ReadsEveryByteAsTheWebDoes) {
  // Indexed by byte minus 0x80. The five that keep their own number are 0x81, 0x8D, 0x8F, 0x90 and
  // 0x9D.
  const char16_t c1[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  const std::unique_ptr<Charset> set = Charset::forLabel("ISO-8859-1");
  ASSERT_NE(set, nullptr);
  for (int byte = 0; byte < 256; ++byte) {
    // The count constructor makes a string of length one for byte 0 too, which a C string would
    // turn into an empty one.
    const std::string in(1, static_cast<char>(byte));
    ASSERT_EQ(set->decodedLength(in), 1u) << byte;
    Text out;
    set->appendDecoded(in, out);
    // Byte 0x85 takes c1[5], U+2026, while 0xE9 lies outside the range and stands for U+00E9.
    const char16_t expected = byte >= 0x80 && byte < 0xA0 ? c1[byte - 0x80] : static_cast<char16_t>(byte);
    EXPECT_EQ(out, Text(1, expected)) << byte;
  }
}

// Decoding is strict, and a set decoded whole finds its own line breaks.
TEST(Charset, DecodesStrictlyInTheWayItsFormAsks) {
  struct Case {
    const char* label;
    // Bytes that hold a zero are given with their length, since a plain literal would end at the
    // first zero.
    std::string bytes;
    std::optional<Text> text;
  };
  // In the first row the last unit is the bytes 0A 0D, which make the one character U+0D0A: a
  // search for line breaks byte by byte would split it. In the first ISO-2022-JP row the escape
  // sequence starts two-byte characters, "F|" is U+65E5, and the b after the line feed is ASCII
  // again with no escape sequence to switch back.
  const Case cases[] = {
      {"UTF-16LE", std::string("a\0\r\0\x0A\x0D", 6), Text(u"a\r\u0D0A")},
      {"UTF-16LE", std::string("a\0b", 3), std::nullopt},
      {"UTF-16LE", std::string("\x00\xD8\x41\x00", 4), std::nullopt},  // a lone surrogate
      {"UTF-32BE", std::string("\0\x01\xF6\x00", 4), Text(u"\U0001F600")},
      {"UTF-32BE", std::string("\0\x11\0\0", 4), std::nullopt},
      {"ISO-2022-JP", "a\x1B$BF|\nb", Text(u"a\u65E5\nb")},
      {"ISO-2022-JP", "a\xE9", std::nullopt},
      {"Shift_JIS", "\x93\xFA\r\n\x93", std::nullopt},
      {"Shift_JIS", "\x93\xFA\r\n", Text(u"\u65E5\r\n")},
      {"windows-1253", "\xD2", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<Charset> set = Charset::forLabel(c.label);
    ASSERT_NE(set, nullptr) << c.label;
    const std::optional<std::size_t> length = set->decodedLength(c.bytes);
    // The length doubles as the verdict: none means the bytes do not decode. Past this check a
    // length also means that the row has a text, so reading *c.text below is defined.
    ASSERT_EQ(length.has_value(), c.text.has_value()) << c.label << " " << c.bytes.size();
    if (!length) continue;
    Text out;
    set->appendDecoded(c.bytes, out);
    EXPECT_EQ(out, *c.text) << c.label;
    // Both count UTF-16 units, not characters: the four bytes of U+1F600 in UTF-32BE give 2.
    EXPECT_EQ(*length, out.size()) << c.label;
  }
}

// A file whose form its byte order mark gives is read whatever its bytes hold.
TEST(Charset, ReplacingUndecodableBytesGivesOneUFFFDForEachSequenceAndCountsThem) {
  struct Case {
    const char* rule;
    const char* label;
    std::string bytes;
    Text text;
    // How many U+FFFD the text holds; 0 marks bytes that strict decoding accepts as well.
    std::size_t replaced;
  };
  // The UTF-32LE row has 14 bytes: a, then 0x00110000, which is one past the last code point, then
  // b, then two bytes that fill no unit. The bad value and the leftover pair give one U+FFFD each,
  // so 2 are counted.
  const Case cases[] = {
      {"a byte left over", "UTF-16LE", std::string("a\0b", 3), u"a\uFFFD", 1},
      {"a lead surrogate without its trail", "UTF-16LE", std::string("\x00\xD8\x41\x00", 4), u"\uFFFDA", 1},
      {"a trail surrogate alone", "UTF-16LE", std::string("\x00\xDC\x41\x00", 4), u"\uFFFDA", 1},
      {"a lead surrogate at the end and a byte left over are one", "UTF-16LE", std::string("\x00\xD8\x62", 3),
       u"\uFFFD", 1},
      {"two lead surrogates in a row", "UTF-16BE", std::string("\xD8\x00\xD8\x00\x00\x62", 6),
       u"\uFFFD\uFFFDb", 2},
      {"a pair stays a pair", "UTF-16LE", std::string("\x3D\xD8\x00\xDE", 4), u"\U0001F600", 0},
      {"a value past U+10FFFF and bytes left over", "UTF-32LE",
       std::string("a\0\0\0\0\0\x11\0b\0\0\0c\0", 14), u"a\uFFFDb\uFFFD", 2},
      {"a surrogate in UTF-32", "UTF-32BE", std::string("\0\0\xD8\0\0\0\0a", 8), u"\uFFFDa", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const std::unique_ptr<Charset> set = Charset::forLabel(c.label);
    ASSERT_NE(set, nullptr);
    // This has to come before replaceUndecodable(), which changes how the same object answers from
    // then on.
    EXPECT_EQ(set->decodedLength(c.bytes).has_value(), c.replaced == 0) << "strict until asked";
    ASSERT_TRUE(set->replaceUndecodable());
    EXPECT_EQ(set->decodedLength(c.bytes), c.text.size());
    // Measuring the length already settles the count, before any text is produced.
    EXPECT_EQ(set->replacedCount(), c.replaced);
    Text out;
    set->appendDecoded(c.bytes, out);
    EXPECT_EQ(out, c.text);
    // Decoding after measuring goes over the same bytes again, and the count must not double: 1
    // stays 1.
    EXPECT_EQ(set->replacedCount(), c.replaced);
  }
}

// The web decodes GBK and gb18030 alike: four-byte sequences and all, and 0x80 alone as the euro sign.
TEST(Charset, GBKIsReadAsTheWebsGB18030) {
  // std::pair deduces const char* for both members, so literals of different lengths still give
  // one element type for the list.
  for (const auto& [label, name] :
       {std::pair{"GBK", "GBK"}, std::pair{"gb2312", "GBK"}, std::pair{"x-gbk", "GBK"},
        std::pair{"chinese", "GBK"}, std::pair{"GB18030", "gb18030"}, std::pair{"windows-936", "GBK"}}) {
    SCOPED_TRACE(label);
    const std::unique_ptr<Charset> set = Charset::forLabel(label);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name(), name);
    EXPECT_EQ(set->form(), Form::kKeepsASCII);
    // Nine bytes, four characters: 81 30 81 30 is U+0080, 80 the euro sign, A1 A1 is U+3000 and B0
    // A1 is U+554A.
    const std::string bytes = "\x81\x30\x81\x30\x80\xA1\xA1\xB0\xA1";
    ASSERT_EQ(set->decodedLength(bytes), 4u);
    Text out;
    set->appendDecoded(bytes, out);
    EXPECT_EQ(out, u"\u0080\u20AC\u3000\u554A");
    EXPECT_EQ(set->decodedLength("\x81\x30\x81"), std::nullopt) << "a sequence cut short";
    EXPECT_EQ(set->decodedLength("\x80\xFF"), std::nullopt) << "a byte no sequence begins with";
  }
}

// The web's Big5, which every Big5 label names, holds Hong Kong's characters besides Taiwan's: those
// of HKSCS are the characters that set publishes for them, not the private-use ones a plain Big5
// code page leaves there.
TEST(Charset, Big5IsReadWithHongKongsCharacters) {
  for (const char* label : {"Big5", "big5-hkscs", "cn-big5", "x-x-big5"}) {
    SCOPED_TRACE(label);
    const std::unique_ptr<Charset> set = Charset::forLabel(label);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->name(), "Big5");
    EXPECT_EQ(set->form(), Form::kKeepsASCII);
    // Six two-byte sequences give 8 units, not 6: 87 45 and FA 40 are U+27267 and U+20547, which
    // lie beyond U+FFFF and take a surrogate pair each.
    const std::string bytes = "\xA4\x40\xA3\xE1\x87\x40\x87\x45\xFA\x40\xF9\xFE";
    ASSERT_EQ(set->decodedLength(bytes), 8u);
    Text out;
    set->appendDecoded(bytes, out);
    EXPECT_EQ(out, u"\u4E00\u20AC\u43F0\U00027267\U00020547\uFFED");
  }
}

// A set tried once need not be tried again under another of its labels.
TEST(Charset, EveryLabelOfASetGivesItsOneCanonicalName) {
  // Each inner list holds labels of one set, and no two lists may share a set, or the count below
  // fails.
  const std::vector<std::vector<const char*>> sets = {
      {"Shift_JIS", "sjis", "ms932", "windows-31j"},
      {"windows-1252", "ISO-8859-1", "latin1", "US-ASCII", "Latin-1"},
      {"EUC-JP", "x-euc-jp", "cseucpkdfmtjapanese"},
      {"ibm-1251", "ibm-1251_P100-1995"},
      {"ISO-2022-JP", "csiso2022jp"},
  };
  std::vector<std::string> canonical;
  for (const auto& labels : sets) {
    std::optional<std::string> name;
    for (const char* label : labels) {
      const std::unique_ptr<Charset> set = Charset::forLabel(label);
      ASSERT_NE(set, nullptr) << label;
      // The first label's name becomes the measure for the others in its list.
      if (!name) name = set->canonicalName();
      EXPECT_EQ(set->canonicalName(), *name) << label;
    }
    // Holds one name for each earlier set, so a match means that two different sets would pass for
    // the same one.
    EXPECT_EQ(std::count(canonical.begin(), canonical.end(), *name), 0) << *name << " names two sets";
    canonical.push_back(*name);
  }
}

TEST(Charset, ReadsASCIIAsWrittenOnlyWhereNoByteMeansAnotherCharacter) {
  struct Case {
    const char* label;
    // Every byte here is below 0x80; the question is whether the set reads it as that same ASCII
    // character.
    std::string ascii;
    bool asWritten;
  };
  // The answer depends on set and bytes together. An escape sequence is plain text in UTF-8 but a
  // switch in ISO-2022-JP, and "~{" opens two-byte characters in HZ. In UTF-16LE "ab" is the
  // single unit 0x6261, so ASCII bytes do not stand for themselves there.
  const Case cases[] = {
      {"windows-1252", "name = \"x\"\n\x7F", true},
      {"UTF-8", "\x1B$B", true},
      {"Shift_JIS", "name = \\~", true},
      {"Shift_JIS", "\x7F", false},
      {"ISO-2022-JP", "name = \"x\"\n", true},
      {"ISO-2022-JP", "a\x1B$BF|\x1B(B", false},
      {"ISO-2022-JP", "a\x1B(Q", false},
      {"UTF-16LE", "ab", false},
      {"UTF-32LE", "abcd", false},
      {"hz-gb-2312", "a ~{ b", false},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<Charset> set = Charset::forLabel(c.label);
    ASSERT_NE(set, nullptr) << c.label;
    EXPECT_EQ(set->readsAsWritten(c.ascii), c.asWritten) << c.label << ": " << c.ascii;
  }
}

}  // namespace
}  // namespace trellwick
