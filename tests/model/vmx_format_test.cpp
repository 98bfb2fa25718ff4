#include "model/vmx_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/model/read_result_testing.h"
#include "tests/model/saved_header.h"

namespace trellwick {

namespace {

using Entries = std::map<Text, Text>;

Entries entriesOf(const KeyValueStore& store) {
  Entries entries;
  store.forEach([&entries](TextView key, TextView value) { entries[Text(key)] = value; });
  return entries;
}

// Answers the unrecognized-line questions from a script (ignore when it runs out) and records the
// lines asked about.
class ScriptedQuestion {
 public:
  explicit ScriptedQuestion(std::vector<bool> ignore = {}) : ignore_(std::move(ignore)) {}

  UnrecognizedLineQuestion question() {
    return [this](TextView line) {
      asked.emplace_back(line);
      return asked.size() <= ignore_.size() ? ignore_[asked.size() - 1] : true;
    };
  }

  std::vector<Text> asked;

 private:
  std::vector<bool> ignore_;
};

struct ReadAll {
  VMXReadResult result;
  Entries entries;
  std::size_t questions;
};

ReadAll readAll(std::string_view bytes) {
  KeyValueStore store;
  ScriptedQuestion question;  // "Ignore and Continue" for every unrecognized line
  const VMXReadResult result = readVMXData(bytes, store, question.question());
  return {result, entriesOf(store), question.asked.size()};
}

TEST(VMXReading, LinesAndTheirKinds) {
  struct Case {
    const char* rule;
    std::string bytes;
    Entries entries;
  };
  const std::vector<Case> cases = {
      {"an empty file gives an empty store", "", {}},
      {"a setting, quotation marks kept", "bios.bootDelay = \"5000\"\n", {{u"bios.bootDelay", u"\"5000\""}}},
      {"no final line break", "a = \"1\"\nb = \"2\"", {{u"a", u"\"1\""}, {u"b", u"\"2\""}}},
      {"CR line ends", "a = \"1\"\rb = \"2\"\r", {{u"a", u"\"1\""}, {u"b", u"\"2\""}}},
      {"CR LF line ends", "a = \"1\"\r\nb = \"2\"\r\n", {{u"a", u"\"1\""}, {u"b", u"\"2\""}}},
      {"mixed line ends", "a = \"1\"\n\rb = \"2\"\r\n\n", {{u"a", u"\"1\""}, {u"b", u"\"2\""}}},
      {"keys and values are trimmed", " \t key \t=\t  value \t \n", {{u"key", u"value"}}},
      {"blank lines and lines of spaces and tabs are skipped", "\n   \n\t\t\n \t \na=1", {{u"a", u"1"}}},
      {"comments are skipped, even holding '='", "# a = 1\n   #b=2\n\t# c\nd=4", {{u"d", u"4"}}},
      {"a remark after a value belongs to it", "a = \"1\" # remark", {{u"a", u"\"1\" # remark"}}},
      {"a '#' inside a key belongs to it", "a#b = 1", {{u"a#b", u"1"}}},
      {"a line of '=' alone: empty key and value", "=", {{u"", u""}}},
      {"nothing after '=' gives the empty string", "key =", {{u"key", u""}}},
      {"a line that begins with '=' gives the empty key", "= \"v\"", {{u"", u"\"v\""}}},
      {"only the first '=' divides", "a = b = c==", {{u"a", u"b = c=="}}},
      {"a later line replaces an earlier value", "a = 1\na = 2", {{u"a", u"2"}}},
      {"keys differing in case are two entries", "a = 1\nA = 2", {{u"a", u"1"}, {u"A", u"2"}}},
      {"VT, FF, NEL, LS, PS divide no line",
       "a = 1\v2\f3\xC2\x85"
       "4\xE2\x80\xA8"
       "5\xE2\x80\xA9"
       "6",
       {{u"a", u"1\v2\f3\u00854\u20285\u20296"}}},
      {"LS at the ends of a line is trimmed", "\xE2\x80\xA8k = v\xE2\x80\xA8", {{u"k", u"v"}}},
      {"zero width space and BOM inside are not trimmed",
       "\xE2\x80\x8Bk = v\xEF\xBB\xBF",
       {{u"\u200Bk", u"v\uFEFF"}}},
      {"a UTF-8 byte order mark at the start is dropped",
       "\xEF\xBB\xBF"
       "bios.bootDelay = \"0\"",
       {{u"bios.bootDelay", u"\"0\""}}},
      {"NUL bytes are ordinary characters", std::string("k = a\0b", 7), {{u"k", Text(u"a\0b", 3)}}},
      {"invalid UTF-8 reads the whole file as Mac OS Roman",
       "\xC3\xA9 = caf\xE9",
       {{u"\u221A\u00A9", u"caf\u00C8"}}},
      {"a byte order mark in a Mac OS Roman file is text",
       "\xEF\xBB\xBFk = \xE9",
       {{u"\u00D4\u00AA\u00F8k", u"\u00C8"}}},
  };
  for (const Case& c : cases) {
    const ReadAll read = readAll(c.bytes);
    EXPECT_EQ(read.result.outcome, VMXReadResult::kRead) << c.rule;
    EXPECT_EQ(read.entries, c.entries) << c.rule;
    EXPECT_EQ(read.questions, 0u) << c.rule;
  }
}

TEST(VMXReading, UnrecognizedLinesAreAskedAboutTrimmedInTheirOrder) {
  const std::string bytes = "a = 1\n  100% %s <b>\t\n\nb = 2\r\nsecond stray\nc = 3\n";
  struct Case {
    const char* rule;
    std::vector<bool> ignore;
    VMXReadResult result;
    std::vector<Text> asked;
    Entries entries;
  };
  const std::vector<Case> cases = {
      {"ignoring both reads every setting, and counts them as lines not kept",
       {true, true},
       withLinesNotKept({VMXReadResult::kRead, "UTF-8"}, 0, 2),
       {u"100% %s <b>", u"second stray"},
       {{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}}},
      {"cancel at the first keeps the lines before it",
       {false},
       {VMXReadResult::kCancelled, "UTF-8"},
       {u"100% %s <b>"},
       {{u"a", u"1"}}},
      {"cancel at the second keeps the lines before it",
       {true, false},
       {VMXReadResult::kCancelled, "UTF-8"},
       {u"100% %s <b>", u"second stray"},
       {{u"a", u"1"}, {u"b", u"2"}}},
  };
  for (const Case& c : cases) {
    KeyValueStore store;
    ScriptedQuestion question(c.ignore);
    EXPECT_EQ(readVMXData(bytes, store, question.question()), c.result) << c.rule;
    EXPECT_EQ(question.asked, c.asked) << c.rule;
    EXPECT_EQ(entriesOf(store), c.entries) << c.rule;
  }
}

// Progress is told at the start, at the first line start past each interval, and at the end; an answer
// of false stops the read where it was told, keeping the lines before.
TEST(VMXReading, ProgressIsToldAtLineStartsAboutEveryIntervalAndFalseStopsTheRead) {
  constexpr std::size_t kLines = 300000;
  std::string file;
  for (std::size_t i = 0; i < kLines; ++i) file += "key" + std::to_string(1000000 + i) + " = \"value\"\n";
  const std::size_t lineSize = file.size() / kLines;
  const std::uint64_t total = file.size();

  std::vector<std::uint64_t> told;
  KeyValueStore store;
  const auto record = [&](std::uint64_t done, std::uint64_t of) {
    EXPECT_EQ(of, total);
    told.push_back(done);
    return true;
  };
  ASSERT_EQ(readVMXData(file, store, ScriptedQuestion().question(), record).outcome, VMXReadResult::kRead);
  EXPECT_EQ(store.count(), kLines);
  ASSERT_GE(told.size(), 3u);
  EXPECT_EQ(told.front(), 0u);
  EXPECT_EQ(told.back(), total);
  EXPECT_EQ(told.size(), 2 + (total - 1) / kProgressInterval);
  for (std::size_t i = 1; i + 1 < told.size(); ++i) {
    EXPECT_EQ(told[i] % lineSize, 0u) << "at a line start: " << told[i];
    EXPECT_GE(told[i] - told[i - 1], kProgressInterval);
    EXPECT_LT(told[i] - told[i - 1], kProgressInterval + lineSize);
  }

  const struct {
    const char* rule;
    std::size_t stopAt;  // the call that answers false
    std::size_t kept;    // the settings left in the store
  } cases[] = {
      {"at the start nothing is read", 0, 0},
      {"in the middle the lines before are kept", 1, told[1] / lineSize},
      {"at the end every line was read", told.size() - 1, kLines},
  };
  for (const auto& c : cases) {
    std::size_t calls = 0;
    KeyValueStore stopped;
    const VMXReadResult result =
        readVMXData(file, stopped, ScriptedQuestion().question(),
                    [&](std::uint64_t, std::uint64_t) { return calls++ != c.stopAt; });
    EXPECT_EQ(result, VMXReadResult(VMXReadResult::kCancelled, "UTF-8")) << c.rule;
    EXPECT_EQ(stopped.count(), c.kept) << c.rule;
    EXPECT_EQ(calls, c.stopAt + 1) << c.rule << ": nothing is told after false";
  }
}

// A pasted text reads as a file does, but it is text already: a `.encoding` line names no set for it.
TEST(VMXReading, ATextReadsAsTheLinesOfAFile) {
  KeyValueStore store;
  ScriptedQuestion question;
  const Text text =
      u"# copied\r\n\n  memsize = \"4096\"  \r.encoding = \"windows-1252\"\nnot a setting\n"
      u"displayName = \"caf\u00E9 \U0001F600\"\nlone = \xD800\nmemsize = \"8192\"";
  EXPECT_EQ(readVMXText(text, store, question.question()),
            withLinesNotKept({VMXReadResult::kRead, "UTF-8"}, 1, 1, 1));
  EXPECT_EQ(entriesOf(store), (Entries{{u"memsize", u"\"8192\""},
                                       {u".encoding", u"\"windows-1252\""},
                                       {u"displayName", u"\"caf\u00E9 \U0001F600\""},
                                       {u"lone", u"\uFFFD"}}));
  EXPECT_EQ(question.asked, std::vector<Text>{u"not a setting"});

  // Not even escapes under a set of escapes, nor NULs under UTF-16, make a text another one.
  for (const Text& declared : {Text(u"ISO-2022-JP"), Text(u"UTF-16")}) {
    KeyValueStore escaped;
    const Text pasted = u".encoding = \"" + declared + u"\"\nname = " + Text(u"\x1B$BF|\x1B(B\0", 9) + u"\n";
    EXPECT_EQ(readVMXText(pasted, escaped, question.question()),
              VMXReadResult(VMXReadResult::kRead, "UTF-8"));
    EXPECT_EQ(entriesOf(escaped),
              (Entries{{u".encoding", u"\"" + declared + u"\""}, {u"name", Text(u"\x1B$BF|\x1B(B\0", 9)}}));
  }

  KeyValueStore cancelled;
  EXPECT_EQ(readVMXText(u"a = 1\nb\nc = 3", cancelled, ScriptedQuestion({false}).question()),
            VMXReadResult(VMXReadResult::kCancelled, "UTF-8"));
  EXPECT_EQ(entriesOf(cancelled), (Entries{{u"a", u"1"}}));
}

// Mac OS Roman gives every byte value a character, so bytes that are not UTF-8 always decode: no byte,
// alone or after valid UTF-8, makes a file undecodable.
TEST(VMXReading, EveryByteDecodesAsUTF8OrElseMacOSRoman) {
  ASSERT_NE(macRomanTable(), nullptr);
  for (int byte = 0; byte < 256; ++byte) {
    const std::string file = "caf\xC3\xA9 = " + std::string(1, static_cast<char>(byte));
    KeyValueStore store;
    ScriptedQuestion question;
    const VMXReadResult result = readVMXData(file, store, question.question());
    EXPECT_EQ(result.outcome, VMXReadResult::kRead) << byte;
    const bool utf8 = byte < 0x80;
    EXPECT_EQ(result.encoding, utf8 ? "UTF-8" : std::string(kMacOSRoman)) << byte;
    const Text key = utf8 ? u"caf\u00E9" : u"caf\u221A\u00A9";  // the same two bytes in Mac OS Roman
    ASSERT_NE(store.objectForKey(key), nullptr) << byte;
    const TextView value = *store.objectForKey(key);
    if (byte != '\r' && byte != '\n' && !isWhitespaceOrNewline(macRomanTable()[byte])) {
      EXPECT_EQ(value, TextView(&macRomanTable()[byte], 1)) << byte;
    }
  }
}

TEST(VMXReading, TextsTooLongAreRefusedBeforeAnythingIsRead) {
  // The limit counts UTF-16 code units of the decoded text; at 10, nine units pass and ten are refused.
  struct Case {
    const char* rule;
    std::string bytes;
    bool read;
  };
  const std::vector<Case> cases = {
      {"nine ASCII characters", "a=1234567", true},
      {"ten ASCII characters", "a=12345678", false},
      {"two-byte characters count one unit each",
       "a=\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true},
      {"a character past U+FFFF counts two", "a=123456\xF0\x9F\x98\x80", false},
      {"a byte order mark counts nothing",
       "\xEF\xBB\xBF"
       "a=1234567",
       true},
      {"Mac OS Roman counts a unit a byte", "a=123456\xE9", true},
      {"Mac OS Roman, ten bytes", "a=1234567\xE9", false},
      {"nothing is asked about a line of a text too long", "stray\na=12", false},
  };
  for (const Case& c : cases) {
    KeyValueStore store;
    ScriptedQuestion question;
    const VMXReadResult result = readVMXData(c.bytes, store, question.question(), 10);
    EXPECT_EQ(result.outcome, c.read ? VMXReadResult::kRead : VMXReadResult::kTooBig) << c.rule;
    if (c.read) continue;
    EXPECT_EQ(store.count(), 0u) << c.rule;
    EXPECT_TRUE(question.asked.empty()) << c.rule;
  }
  EXPECT_EQ(kTextLengthLimit, 2147483646u);
}

// A file of more than largestVMXDataSize(limit) bytes is refused unread, so every such file must be one
// that reading refuses too. Every UTF-8 text of the sizes just above the bound (all sequences of one to
// four bytes in every order, with and without a byte order mark), and the Mac OS Roman ones, is read
// and found too big; a file in a set of four bytes a character that it names still reads at more than
// three bytes a unit.
TEST(VMXReading, AFileLargerThanTheLargestSizeIsTooBigWhateverItsBytes) {
  const std::string sequences[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  const std::string mark = "\xEF\xBB\xBF";
  for (std::size_t limit = 1; limit <= 4; ++limit) {
    const std::size_t largest = static_cast<std::size_t>(largestVMXDataSize(limit));
    std::size_t texts = 0;
    // Every text of exactly `size` bytes that starts with `text`.
    std::function<void(const std::string&, std::size_t)> each = [&](const std::string& text,
                                                                    std::size_t size) {
      if (text.size() == size) {
        KeyValueStore store;
        ScriptedQuestion question;
        EXPECT_EQ(readVMXData(text, store, question.question(), limit).outcome, VMXReadResult::kTooBig)
            << "limit " << limit << ", " << text.size() << " bytes";
        ++texts;
        return;
      }
      for (const std::string& sequence : sequences)
        if (text.size() + sequence.size() <= size) each(text + sequence, size);
    };
    for (std::size_t size = largest + 1; size <= largest + 4; ++size) {
      each("", size);
      each(mark, size);
      KeyValueStore store;
      ScriptedQuestion question;
      EXPECT_EQ(readVMXData(std::string(size, '\xFF'), store, question.question(), limit).outcome,
                VMXReadResult::kTooBig);
      // Behind a UTF-16 or UTF-32 mark, units of two or four bytes, as many as fit.
      for (const auto& [unicodeMark, unit] :
           {std::pair{std::string("\xFF\xFE"), std::string("a\0", 2)},
            std::pair{std::string("\xFE\xFF"), std::string("\0a", 2)},
            std::pair{std::string("\xFF\xFE\0\0", 4), std::string("a\0\0\0", 4)},
            std::pair{std::string("\0\0\xFE\xFF", 4), std::string("\0\0\0a", 4)}}) {
        std::string marked = unicodeMark;
        while (marked.size() + unit.size() <= size) marked += unit;
        marked.resize(size, 'a');
        KeyValueStore unicode;
        EXPECT_EQ(readVMXData(marked, unicode, question.question(), limit).outcome, VMXReadResult::kTooBig)
            << "limit " << limit << ", " << size << " bytes behind a mark of " << unicodeMark.size();
      }
    }
    EXPECT_GT(texts, 0u);
  }
  // GB18030 writes U+0080 and on in four bytes: 20 ASCII bytes and 50 such characters, 220 bytes, are
  // 70 units, below a limit of 71, of which three times is only 213.
  std::string fourBytesAUnit = ".encoding = gb18030\n" + std::string("k=");
  for (int i = 0; i < 50; ++i) fourBytesAUnit += "\x81\x30\x81\x30";
  ASSERT_EQ(fourBytesAUnit.size(), 222u);
  KeyValueStore store;
  ScriptedQuestion question;
  EXPECT_EQ(readVMXData(fourBytesAUnit, store, question.question(), 73).outcome, VMXReadResult::kRead);
  EXPECT_GT(fourBytesAUnit.size(), 3 * 73u);
  EXPECT_LE(fourBytesAUnit.size(), largestVMXDataSize(73));
  EXPECT_EQ(largestVMXDataSize(), 4 * std::uint64_t{kTextLengthLimit});
}

// Bytes that are not UTF-8 are read in the set their `.encoding` setting names, when it is known and
// defines every byte; else as Mac OS Roman, the result naming the declaration not followed.
TEST(VMXReading, AFileThatNamesItsEncodingIsReadInIt) {
  struct Case {
    const char* rule;
    std::string bytes;
    VMXReadResult result;
    Entries entries;
  };
  const std::vector<Case> cases = {
      {"valid UTF-8 that declares another set that decodes it is read in that set, as the machine reads it",
       ".encoding = \"windows-1252\"\nname = \"Caf\xC3\xA9\"\n",
       {VMXReadResult::kRead, "windows-1252", "", VMXReadResult::kFollowed, 0, true},
       {{u".encoding", u"\"windows-1252\""}, {u"name", u"\"Caf\u00C3\u00A9\""}}},
      {"a UTF-8 byte order mark says UTF-8 over a declaration",
       "\xEF\xBB\xBF.encoding = \"windows-1252\"\nname = \"Caf\xC3\xA9\"\n",
       {VMXReadResult::kRead, "UTF-8"},
       {{u".encoding", u"\"windows-1252\""}, {u"name", u"\"Caf\u00E9\""}}},
      {"windows-1252 bytes so declared",
       ".encoding = \"windows-1252\"\ndisplayName = \"Caf\xE9 server\"\n",
       {VMXReadResult::kRead, "windows-1252"},
       {{u".encoding", u"\"windows-1252\""}, {u"displayName", u"\"Caf\u00E9 server\""}}},
      {"the same bytes declaring nothing are Mac OS Roman, which says where they are not UTF-8",
       "displayName = \"Caf\xE9 server\"\n",
       undecodableAt({VMXReadResult::kRead, "Mac OS Roman"}, 1, 0xE9),
       {{u"displayName", u"\"Caf\u00C8 server\""}}},
      {"a set ICU does not know",
       ".encoding = \"x-nothing-known\"\nname = \"\xE9\"",
       undecodableAt({VMXReadResult::kRead, "Mac OS Roman", "x-nothing-known", VMXReadResult::kUnknownSet}, 2,
                     0xE9),
       {{u".encoding", u"\"x-nothing-known\""}, {u"name", u"\"\u00C8\""}}},
      {"Shift_JIS bytes so declared, the key trimmed and unquoted",
       "  .encoding\t=  Shift_JIS \r\nfolder = \"\x93\xFA\x96\x7B\"\r\n",
       {VMXReadResult::kRead, "Shift_JIS"},
       {{u".encoding", u"Shift_JIS"}, {u"folder", u"\"\u65E5\u672C\""}}},
      {"a byte the set does not define",
       ".encoding = \"windows-1253\"\nname = \"\xD2\"\n",
       undecodableAt({VMXReadResult::kRead, "Mac OS Roman", "windows-1253", VMXReadResult::kDoesNotDecode}, 2,
                     0xD2),
       {{u".encoding", u"\"windows-1253\""}, {u"name", u"\"\u201C\""}}},
      {"a set of escapes over bytes beyond 7 bits",
       ".encoding = \"ISO-2022-JP\"\nname = \"\xE9\"\n",
       undecodableAt({VMXReadResult::kRead, "Mac OS Roman", "ISO-2022-JP", VMXReadResult::kDoesNotDecode}, 2,
                     0xE9),
       {{u".encoding", u"\"ISO-2022-JP\""}, {u"name", u"\"\u00C8\""}}},
      {"the last of two declarations holds",
       ".encoding = \"Shift_JIS\"\n.encoding = \"windows-1252\"\nname = \"\xE9\"\n",
       withLinesNotKept({VMXReadResult::kRead, "windows-1252"}, 0, 0, 1),
       {{u".encoding", u"\"windows-1252\""}, {u"name", u"\"\u00E9\""}}},
      {"a line longer than the converter's buffer, in a set of one byte a character",
       ".encoding = \"windows-1251\"\nname = \"" + std::string(5000, '\xE9') + "\"\n",
       {VMXReadResult::kRead, "windows-1251"},
       {{u".encoding", u"\"windows-1251\""}, {u"name", u"\"" + Text(5000, u'\u0439') + u"\""}}},
      {"a line longer than the converter's buffer, in a set of two bytes a character",
       ".encoding = \"Shift_JIS\"\nname = " +
           [] {
             std::string text;
             for (int i = 0; i < 3000; ++i) text += "\x93\xFA";
             return text;
           }(),
       {VMXReadResult::kRead, "Shift_JIS"},
       {{u".encoding", u"\"Shift_JIS\""}, {u"name", Text(3000, u'\u65E5')}}},
      {"a declaration in a comment is none",
       "# .encoding = \"windows-1252\"\nname = \"\xE9\"\n",
       withLinesNotKept(undecodableAt({VMXReadResult::kRead, "Mac OS Roman"}, 2, 0xE9), 1, 0),
       {{u"name", u"\"\u00C8\""}}},
  };
  for (const Case& c : cases) {
    KeyValueStore store;
    ScriptedQuestion question;
    EXPECT_EQ(readVMXData(c.bytes, store, question.question()), c.result) << c.rule;
    EXPECT_EQ(entriesOf(store), c.entries) << c.rule;
  }
}

TEST(VMXReading, TheSizeLimitCountsTheTextDecodedFromTheDeclaredSet) {
  // ".encoding=Shift_JIS\n" and "k=" are 22 units, and each two-byte character one more: 24 in all,
  // in 26 bytes.
  const std::string file = ".encoding=Shift_JIS\nk=\x93\xFA\x96\x7B";
  for (const auto& [limit, outcome] :
       {std::pair{24u, VMXReadResult::kTooBig}, std::pair{25u, VMXReadResult::kRead}}) {
    KeyValueStore store;
    EXPECT_EQ(readVMXData(file, store, ScriptedQuestion().question(), limit).outcome, outcome) << limit;
  }
}

// The one test that spells out the header with its version; the others build it from the version
// (tests/model/saved_header.h), so that a new version changes this line alone.
TEST(VMXWriting, HeaderThenSortedLinesByteForByte) {
  const std::string header = "# Edited with Trellwick 0.2007.07.04\n\n";
  KeyValueStore store;
  EXPECT_EQ(vmxData(store), header);

  for (const char16_t* key : {u"vmmouse.present", u"RemoteDisplay.vnc.port", u"bios.bootDelay",
                              u"msg.autoAnswer", u"usb.analyzer.enable", u"RemoteDisplay.vnc.enabled"})
    store.setObject(u"\"TRUE\"", key);
  store.setObject(u"", u"empty.value");
  store.setObject(u"\u00C8 \u20AC \U0001F600", u"displayName");
  EXPECT_EQ(vmxData(store), header +
                                "bios.bootDelay = \"TRUE\"\n"
                                "displayName = \xC3\x88 \xE2\x82\xAC \xF0\x9F\x98\x80\n"
                                "empty.value = \n"
                                "msg.autoAnswer = \"TRUE\"\n"
                                "RemoteDisplay.vnc.enabled = \"TRUE\"\n"
                                "RemoteDisplay.vnc.port = \"TRUE\"\n"
                                "usb.analyzer.enable = \"TRUE\"\n"
                                "vmmouse.present = \"TRUE\"\n");
}

// The making of a save's text tells how far it has got, at the start, after the line that passes each
// interval and at the end, and makes the very text it makes untold.
TEST(VMXWriting, ProgressIsToldAtLineEndsAboutEveryIntervalOfTheText) {
  const auto storeOf = [](std::size_t entries) {
    KeyValueStore store;
    for (std::size_t i = 0; i < entries; ++i)
      store.setObject(u"\"value\"", u"key" + fromUTF8(std::to_string(1000000 + i)));
    return store;
  };
  const std::size_t lineSize = std::string("key1000000 = \"value\"\n").size();
  const struct {
    const char* rule;
    std::size_t entries;
    std::size_t reportsBetween;  // the calls between the first and the last
  } cases[] = {
      {"the header alone: its start and its end", 0, 0},
      {"a text shorter than the interval", 1000, 0},
      {"a text of two and a half intervals", (5 * kProgressInterval / 2 - kSavedHeader.size()) / lineSize, 2},
  };
  for (const auto& c : cases) {
    const KeyValueStore store = storeOf(c.entries);
    std::vector<std::uint64_t> told;
    std::uint64_t totalTold = 0;
    const std::string text = vmxData(store, [&](std::uint64_t done, std::uint64_t total) {
      totalTold = total;
      told.push_back(done);
    });
    EXPECT_EQ(text, vmxData(store)) << c.rule;
    EXPECT_EQ(totalTold, text.size()) << c.rule;
    ASSERT_EQ(told.size(), 2 + c.reportsBetween) << c.rule;
    EXPECT_EQ(told.front(), 0u) << c.rule;
    EXPECT_EQ(told.back(), text.size()) << c.rule;
    for (std::size_t i = 1; i + 1 < told.size(); ++i) {
      EXPECT_EQ((told[i] - kSavedHeader.size()) % lineSize, 0u) << c.rule << ": at a line end: " << told[i];
      EXPECT_EQ(text[told[i] - 1], '\n') << c.rule;
      EXPECT_GE(told[i] - told[i - 1], kProgressInterval) << c.rule;
      EXPECT_LT(told[i] - told[i - 1], kProgressInterval + lineSize) << c.rule;
    }
  }
}

// A store large enough to be written by several threads, of lines of many lengths, keys and values
// beyond ASCII among them (a lone surrogate, written as U+FFFD, and values long enough to span pieces of
// the text): the text is each entry's line in the order of ithKey, byte for byte, and progress is told
// at just the line ends where a text written line by line tells it, in order.
TEST(VMXWriting, ALargeStoreIsItsLinesInOrderWithProgressAtTheSameLineEnds) {
  std::mt19937 random(5);
  const std::vector<Text> pieces = {u"ethernet", u"\u00C9tat",  u"\u65E5\u672C",           u".",
                                    u"0",        u"\U0001F600", Text(1, char16_t(0xD800)), u"\u03A3",
                                    u"Z",        u"_"};
  KeyValueStore store;
  for (std::size_t i = 0; i < 300000; ++i) {
    Text key = fromUTF8(std::to_string(i % 7919));
    for (unsigned n = random() % 6; n > 0; --n) key += pieces[random() % pieces.size()];
    key += fromUTF8(std::to_string(i));
    Text value;
    const std::size_t length = random() % 1000 == 0 ? 20000 : random() % 40;
    for (std::size_t k = 0; k < length; ++k) value += pieces[random() % pieces.size()];
    store.setObject(value, key);
  }
  std::string expected = kSavedHeader;
  for (EntryIndex i = 0; i < static_cast<EntryIndex>(store.count()); ++i) {
    const TextView key = *store.ithKey(i);
    expected += toUTF8(key) + " = " + toUTF8(*store.objectForKey(key)) + "\n";
  }
  std::vector<std::uint64_t> expectedTold = {0};
  for (std::size_t next = kProgressInterval, end = 0;
       (end = expected.find('\n', end)) != std::string::npos;) {
    ++end;
    if (end >= next && end < expected.size()) {
      expectedTold.push_back(end);
      next = end + kProgressInterval;
    }
  }
  expectedTold.push_back(expected.size());
  ASSERT_GT(expectedTold.size(), 3u) << "a text of several intervals";

  std::vector<std::uint64_t> told;
  const std::string text = vmxData(store, [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, expected.size());
    told.push_back(done);
  });
  EXPECT_TRUE(text == expected)
      << "the text differs first at byte "
      << std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first - text.begin();
  EXPECT_EQ(told, expectedTold);
  EXPECT_TRUE(vmxData(store) == expected) << "the same untold";
}

// The lines of chosen entries are the lines that a save writes for them, in the order asked for.
TEST(VMXWriting, TheLinesOfSomeEntriesAreTheSavesLinesInTheOrderAsked) {
  KeyValueStore store;
  store.setObject(u"\"5000\"", u"bios.bootDelay");
  store.setObject(u"", u"empty.value");
  store.setObject(u"\u00C8 \U0001F600", u"displayName");
  store.setObject(u"\"1\"", u"");
  const std::string saved = vmxData(store);
  const struct {
    const char* rule;
    std::vector<Text> keys;
    std::string lines;
  } cases[] = {
      {"none", {}, ""},
      {"one", {u"bios.bootDelay"}, "bios.bootDelay = \"5000\"\n"},
      {"in the order asked, not sorted",
       {u"empty.value", u"displayName", u"bios.bootDelay"},
       "empty.value = \ndisplayName = \xC3\x88 \xF0\x9F\x98\x80\nbios.bootDelay = \"5000\"\n"},
      {"the empty key, as a save writes it", {u""}, " = \"1\"\n"},
      {"a key the store lacks is left out", {u"absent", u"bios.bootDelay"}, "bios.bootDelay = \"5000\"\n"},
  };
  for (const auto& c : cases) {
    const std::string lines = vmxLines(store, c.keys);
    EXPECT_EQ(lines, c.lines) << c.rule;
    for (std::size_t start = 0; start < lines.size();) {
      const std::size_t end = lines.find('\n', start) + 1;
      EXPECT_NE(saved.find("\n" + lines.substr(start, end - start)), std::string::npos)
          << c.rule << ": a line the save writes";
      start = end;
    }
  }
}

TEST(VMXWriting, ASaveReplacesLayoutButKeepsEveryCharacterOfTheSettings) {
  const std::string file =
      "# Edited with Trellwick 0.2000.01.01\r\n"  // the header of a save by an earlier version
      "\r\n"
      "  Zeta =  \"Z\"  \r\n"
      "alpha=\"first\"\r\n"
      "# a remark\r\n"
      "alpha = \"second\"\r\n"
      "caf\xE9 = \"\xB4\"";  // Mac OS Roman: È and ¥
  KeyValueStore store;
  // The header of an earlier save is no comment that the next save loses; the remark is. The first
  // byte that is not UTF-8 is on the last line, the seventh, CR LF ending a line once.
  ASSERT_EQ(readVMXData(file, store, ScriptedQuestion().question()),
            withLinesNotKept(undecodableAt({VMXReadResult::kRead, "Mac OS Roman"}, 7, 0xE9), 1, 0, 1));
  EXPECT_EQ(vmxData(store), kSavedHeader +
                                "alpha = \"second\"\n"
                                "caf\xC3\x88 = \"\xC2\xA5\"\n"
                                "Zeta = \"Z\"\n");
}

// Random texts built from the characters that matter to the format: what the reader makes of them is
// exactly what it reads back from the writer's text, and writing that again gives the same bytes.
TEST(VMXRoundTrip, AnyStoreTheReaderMadeReadsBackUnchanged) {
  const std::vector<std::string> pieces = {"a",
                                           "Key",
                                           "ethernet0.present",
                                           "\"TRUE\"",
                                           "\"\"",
                                           "=",
                                           "#",
                                           " ",
                                           "\t",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           "\xC2\xA0",
                                           "\xE2\x80\xA8",
                                           "\xE3\x80\x80",
                                           "\xC3\xA9",
                                           "e\xCC\x81",
                                           "\xF0\x9F\x98\x80",
                                           "\v",
                                           "\f",
                                           "\xC2\x85",
                                           "%s",
                                           "\xEF\xBB\xBF",
                                           "\xE2\x80\x8B",
                                           std::string(1, '\0'),
                                           "\xE9"};
  std::mt19937 random(2007);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];

    KeyValueStore first;
    ScriptedQuestion ignoreAll;
    readVMXData(text, first, ignoreAll.question());
    const std::string written = vmxData(first);

    KeyValueStore second;
    ScriptedQuestion noQuestions;
    ASSERT_EQ(readVMXData(written, second, noQuestions.question()),
              VMXReadResult(VMXReadResult::kRead, "UTF-8"));
    ASSERT_EQ(noQuestions.asked.size(), 0u) << "the writer's text has no unrecognized line";
    ASSERT_EQ(entriesOf(second), entriesOf(first)) << "round " << round;
    ASSERT_EQ(vmxData(second), written) << "round " << round;
  }
}

TEST(LineSafety, KeysAndValuesThatTheFileCannotCarry) {
  struct Case {
    const char16_t* text;
    bool keyBreaks;
    bool valueBreaks;
  };
  const std::vector<Case> cases = {
      {u"ethernet0.present", false, false},
      {u" ", false, false},
      {u" spaced ", false, false},
      {u"a=b", true, false},
      {u"a\rb", true, true},
      {u"a\nb", true, true},
      {u"#a", true, false},
      {u"  #a", true, false},
      {u"a#", false, false},
      {u"\u2028#a", true, false},
      {u"\"#\"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyBreaksLine(c.text), c.keyBreaks) << toUTF8(c.text);
    EXPECT_EQ(valueBreaksLine(c.text), c.valueBreaks) << toUTF8(c.text);
  }

  // A long value is searched in blocks: a break is found at every place, and units whose bytes hold
  // CR or LF are no break.
  for (std::size_t length : {7, 8, 9, 31, 1000}) {
    const Text plain = Text(length, u'v') + u"\u0D0A\u0A0D\u0D00";
    EXPECT_FALSE(valueBreaksLine(plain)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (char16_t lineBreak : {u'\r', u'\n'}) {
        Text broken = plain;
        broken[at] = lineBreak;
        EXPECT_TRUE(valueBreaksLine(broken)) << length << " units, a break at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace trellwick
