#include "model/vmx_format.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace trellwick {
namespace {

using Entries = std::map<Text, Text>;

Entries entriesOf(const StoreSlot& slot) {
  Entries entries;
  for (const Text& key : slot.allKeys()) entries[key] = *slot.objectForKey(key);
  return entries;
}

// Answers the reader's alerts from a script and records everything they showed.
class ScriptedAlerts : public ReaderAlerts {
 public:
  struct Shown {
    std::string kind;  // "message" or "question"
    Text messageText;
    Text informativeText;
    Text defaultButton;
    Text alternateButton;
  };

  explicit ScriptedAlerts(std::vector<int> answers = {}) : answers_(std::move(answers)) {}

  void showMessage(const Text& messageText, const Text& informativeText) override {
    shown.push_back({"message", messageText, informativeText, {}, {}});
  }
  int askQuestion(const Text& messageText, const Text& defaultButton, const Text& alternateButton,
                  const Text& informativeText) override {
    shown.push_back({"question", messageText, informativeText, defaultButton, alternateButton});
    const std::size_t asked = questions++;
    return asked < answers_.size() ? answers_[asked] : NSAlertDefaultReturn;
  }

  std::vector<Shown> shown;
  std::size_t questions = 0;

 private:
  std::vector<int> answers_;
};

struct ReadResult {
  bool ok;
  Entries entries;
  std::size_t alertsShown;
};

ReadResult readAll(std::string_view bytes) {
  StoreSlot slot;
  ScriptedAlerts alerts;  // "Ignore and Continue" for every unrecognized line
  Error error;
  const bool ok = readVMXData(bytes, slot, alerts, &error);
  return {ok, entriesOf(slot), alerts.shown.size()};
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
    const ReadResult result = readAll(c.bytes);
    EXPECT_TRUE(result.ok) << c.rule;
    EXPECT_EQ(result.entries, c.entries) << c.rule;
    EXPECT_EQ(result.alertsShown, 0u) << c.rule;
  }
}

TEST(VMXReading, UnrecognizedLineAsksWithTheTrimmedLineInsertedLiterally) {
  StoreSlot slot;
  ScriptedAlerts alerts;
  ASSERT_TRUE(readVMXData("a = 1\n  100% %s %d %@ <b>&amp;\t\nb = 2\n", slot, alerts, nullptr));
  ASSERT_EQ(alerts.shown.size(), 1u);
  const ScriptedAlerts::Shown& q = alerts.shown[0];
  EXPECT_EQ(q.kind, "question");
  EXPECT_EQ(q.messageText, u"Unrecognized line");
  EXPECT_EQ(q.defaultButton, u"Ignore and Continue");
  EXPECT_EQ(q.alternateButton, u"Cancel");
  EXPECT_EQ(q.informativeText,
            u"The line '100% %s %d %@ <b>&amp;' was not recognized (not a comment and missing a '='). Do you "
            u"want to ignore this line and try to continue reading the file?");
  EXPECT_EQ(entriesOf(slot), (Entries{{u"a", u"1"}, {u"b", u"2"}}));
}

TEST(VMXReading, AnswersToTheQuestionDecideHowReadingGoesOn) {
  const std::string bytes = "a = 1\nfirst stray\nb = 2\nsecond stray\nc = 3\n";
  struct Case {
    const char* rule;
    std::vector<int> answers;
    bool ok;
    std::size_t questions;
    Entries entries;
  };
  const std::vector<Case> cases = {
      {"ignoring both reads every setting", {1, 1}, true, 2, {{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}}},
      {"cancel at the first keeps the lines before it", {0}, false, 1, {{u"a", u"1"}}},
      {"cancel at the second keeps the lines before it", {1, 0}, false, 2, {{u"a", u"1"}, {u"b", u"2"}}},
      {"any answer but the default one cancels", {-1000}, false, 1, {{u"a", u"1"}}},
      {"the first-button code is no default answer", {1000}, false, 1, {{u"a", u"1"}}},
  };
  for (const Case& c : cases) {
    StoreSlot slot;
    slot.replaceWithNewStore().setObject(u"old", u"old");
    ScriptedAlerts alerts(c.answers);
    Error error{"untouched", 1, {}};
    EXPECT_EQ(readVMXData(bytes, slot, alerts, &error), c.ok) << c.rule;
    EXPECT_EQ(alerts.questions, c.questions) << c.rule;
    EXPECT_EQ(entriesOf(slot), c.entries) << c.rule << ": a new store replaced the old one";
    const Error expected = c.ok ? Error{"untouched", 1, {}} : Error::userCancelled();
    EXPECT_EQ(error, expected) << c.rule;
    EXPECT_TRUE(alerts.shown.back().informativeText.find(c.questions == 1 ? u"'first stray'"
                                                                          : u"'second stray'") != Text::npos)
        << c.rule << ": questions come in the order of the lines";
  }
  StoreSlot slot;
  ScriptedAlerts cancel({0});
  EXPECT_FALSE(readVMXData(bytes, slot, cancel, nullptr)) << "no error slot is needed";
}

TEST(VMXReading, BytesThatDecodeInNeitherEncodingAreRefusedAndLeaveTheStore) {
  StoreSlot slot;
  slot.replaceWithNewStore().setObject(u"kept", u"kept");
  ScriptedAlerts alerts;
  Error error;
  // Without Mac OS Roman, invalid UTF-8 has no decoding left; valid UTF-8 still reads.
  EXPECT_FALSE(readVMXData("caf\xE9 = 1", slot, alerts, &error, kTextLengthLimit, nullptr));
  EXPECT_EQ(error, Error::userCancelled());
  EXPECT_EQ(entriesOf(slot), (Entries{{u"kept", u"kept"}}));
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].kind, "message");
  EXPECT_EQ(alerts.shown[0].messageText, u"Error while reading file");
  EXPECT_EQ(
      alerts.shown[0].informativeText,
      u"The most probable cause is an unrecognized encoding - currently this program only recognizes UTF8 "
      u"and MacOSRoman. If you're sure the file is valid, please send me a (simple) copy that triggers "
      u"this error.");
  StoreSlot none;
  EXPECT_FALSE(readVMXData("\xFF", none, alerts, nullptr, kTextLengthLimit, nullptr));
  EXPECT_FALSE(none.holdsStore());
  EXPECT_TRUE(readVMXData("caf\xC3\xA9 = 1", none, alerts, nullptr, kTextLengthLimit, nullptr));
}

TEST(VMXReading, TextsTooLongAreRefusedBeforeAnythingChanges) {
  // The limit counts UTF-16 code units of the decoded text; at 10, nine units pass and ten are refused.
  struct Case {
    const char* rule;
    std::string bytes;
    bool ok;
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
  };
  for (const Case& c : cases) {
    StoreSlot slot;
    slot.replaceWithNewStore().setObject(u"kept", u"kept");
    ScriptedAlerts alerts;
    Error error;
    EXPECT_EQ(readVMXData(c.bytes, slot, alerts, &error, 10), c.ok) << c.rule;
    if (c.ok) continue;
    EXPECT_EQ(error, Error::userCancelled()) << c.rule;
    EXPECT_EQ(entriesOf(slot), (Entries{{u"kept", u"kept"}})) << c.rule << ": the old store stays";
    ASSERT_EQ(alerts.shown.size(), 1u) << c.rule;
    EXPECT_EQ(alerts.shown[0].kind, "message");
    EXPECT_EQ(alerts.shown[0].messageText, u"File too big");
    EXPECT_EQ(
        alerts.shown[0].informativeText,
        u"Wow, that's a huge file, longer than 2147483646 characters! Giving up, it's too much for me to "
        u"handle. (Also, let me know if you ever see this, since that's a ridiculously long vmx file).");
  }
  StoreSlot none;
  ScriptedAlerts alerts;
  EXPECT_FALSE(readVMXData("a=12345678", none, alerts, nullptr, 10));
  EXPECT_FALSE(none.holdsStore()) << "a document without a store still has none";
  EXPECT_EQ(kTextLengthLimit, 2147483646u);
}

TEST(VMXWriting, HeaderThenSortedLinesByteForByte) {
  const std::string header = "# Edited with Trellwick 0.2007.07.04\n\n";
  EXPECT_EQ(vmxData(StoreSlot()), header) << "a document without a store";
  StoreSlot slot;
  KeyValueStore& store = slot.replaceWithNewStore();
  EXPECT_EQ(vmxData(slot), header);

  for (const char16_t* key : {u"vmmouse.present", u"RemoteDisplay.vnc.port", u"bios.bootDelay",
                              u"msg.autoAnswer", u"usb.analyzer.enable", u"RemoteDisplay.vnc.enabled"})
    store.setObject(u"\"TRUE\"", key);
  store.setObject(u"", u"empty.value");
  store.setObject(u"\u00C8 \u20AC \U0001F600", u"displayName");
  EXPECT_EQ(vmxData(slot), header +
                               "bios.bootDelay = \"TRUE\"\n"
                               "displayName = \xC3\x88 \xE2\x82\xAC \xF0\x9F\x98\x80\n"
                               "empty.value = \n"
                               "msg.autoAnswer = \"TRUE\"\n"
                               "RemoteDisplay.vnc.enabled = \"TRUE\"\n"
                               "RemoteDisplay.vnc.port = \"TRUE\"\n"
                               "usb.analyzer.enable = \"TRUE\"\n"
                               "vmmouse.present = \"TRUE\"\n");
}

TEST(VMXWriting, ASaveReplacesLayoutButKeepsEveryCharacterOfTheSettings) {
  const std::string file =
      "# Edited with Trellwick 0.2007.07.04\r\n"
      "\r\n"
      "  Zeta =  \"Z\"  \r\n"
      "alpha=\"first\"\r\n"
      "# a remark\r\n"
      "alpha = \"second\"\r\n"
      "caf\xE9 = \"\xB4\"";  // Mac OS Roman: È and ¥
  StoreSlot slot;
  ScriptedAlerts alerts;
  ASSERT_TRUE(readVMXData(file, slot, alerts, nullptr));
  EXPECT_EQ(vmxData(slot),
            "# Edited with Trellwick 0.2007.07.04\n\n"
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

    StoreSlot first;
    ScriptedAlerts alerts;
    readVMXData(text, first, alerts, nullptr);
    const std::string written = vmxData(first);

    StoreSlot second;
    ScriptedAlerts noQuestions;
    ASSERT_TRUE(readVMXData(written, second, noQuestions, nullptr));
    ASSERT_EQ(noQuestions.shown.size(), 0u) << "the writer's text has no unrecognized line";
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
}

}  // namespace
}  // namespace trellwick
