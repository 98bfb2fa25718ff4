#include "tests/fuzz/reader_checks.h"

#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "model/vmx_format.h"
#include "platform/foundation/error.h"

namespace trellwick {

namespace {

using Entries = std::map<Text, Text>;
using Faults = std::vector<std::string>;

const Text kUndecodableText =
    u"The most probable cause is an unrecognized encoding - currently this program only recognizes UTF8 and "
    u"MacOSRoman. If you're sure the file is valid, please send me a (simple) copy that triggers this error.";
const Text kTooBigText =
    u"Wow, that's a huge file, longer than 2147483646 characters! Giving up, it's too much for me to "
    u"handle. (Also, let me know if you ever see this, since that's a ridiculously long vmx file).";

// A text as it reads in a fault report: printable ASCII as it is, everything else as \uXXXX, cut short.
std::string quoted(TextView text) {
  constexpr std::size_t kShown = 160;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "'";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c < 0x7F && c != u'\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
  }
  if (text.size() > kShown) out += "...";
  return out + "'";
}

std::string quoted(std::string_view bytes) {
  Text units;
  for (const char b : bytes) units.push_back(static_cast<unsigned char>(b));
  return quoted(TextView(units));
}

// --- A plain reading of the file, for comparison: the whole text decoded at once, then split ---

// The text of `bytes` when they are strict UTF-8, by ICU's own validating converter.
std::optional<Text> strictUTF8(std::string_view bytes) {
  const auto length = static_cast<int32_t>(bytes.size());
  int32_t units = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(nullptr, 0, &units, bytes.data(), length, &status);
  if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return std::nullopt;
  Text text(static_cast<std::size_t>(units), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(text.data(), units, &units, bytes.data(), length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return text;
}

std::optional<Text> macRoman(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("macintosh", &status);
  if (U_FAILURE(status)) return std::nullopt;
  Text text(bytes.size() + 1, u'\0');
  const int32_t units = ucnv_toUChars(converter, text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                                      static_cast<int32_t>(bytes.size()), &status);
  ucnv_close(converter);
  if (U_FAILURE(status) || static_cast<std::size_t>(units) != bytes.size()) return std::nullopt;
  text.resize(bytes.size());
  return text;
}

// The trimming set, member by member: Zs, Zl, Zp, U+0009 to U+000D and U+0085.
bool inTrimmingSet(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

Text trimmedPlainly(const Text& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && inTrimmingSet(text[begin])) ++begin;
  while (end > begin && inTrimmingSet(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

struct PlainRead {
  bool undecodable = false;  // "Error while reading file"
  bool refused = false;      // "File too big"
  bool cancelled = false;    // "Cancel" at an unrecognized line
  std::vector<Text> asked;   // the trimmed unrecognized lines, in the order they were asked about
  Entries entries;
};

bool answersIgnore(std::uint8_t answers, std::size_t question) { return (answers >> (question % 8)) & 1; }

PlainRead readPlainly(std::string_view file, std::uint8_t answers, std::size_t lengthLimit,
                      bool macRomanDecodes) {
  PlainRead read;
  std::optional<Text> text = strictUTF8(file);
  if (text && !text->empty() && (*text)[0] == u'\uFEFF') text->erase(0, 1);
  if (!text && macRomanDecodes) text = macRoman(file);
  if (!text) {
    read.undecodable = true;
    return read;
  }
  if (text->size() >= lengthLimit) {
    read.refused = true;
    return read;
  }
  std::vector<Text> lines(1);
  for (const char16_t c : *text) {
    if (c == u'\r' || c == u'\n')
      lines.emplace_back();
    else
      lines.back().push_back(c);
  }
  for (const Text& rawLine : lines) {
    const Text line = trimmedPlainly(rawLine);
    if (line.empty() || line[0] == u'#') continue;
    const std::size_t equals = line.find(u'=');
    if (equals == Text::npos) {
      const bool ignore = answersIgnore(answers, read.asked.size());
      read.asked.push_back(line);
      if (!ignore) {
        read.cancelled = true;
        return read;
      }
      continue;
    }
    read.entries[trimmedPlainly(line.substr(0, equals))] = trimmedPlainly(line.substr(equals + 1));
  }
  return read;
}

// --- What the reader showed ---

struct Shown {
  Text messageText;
  Text informativeText;
  Text defaultButton;  // empty for a message alert
  Text alternateButton;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::string describe(const Shown& shown) {
  if (shown.defaultButton.empty())
    return "message " + quoted(TextView(shown.messageText)) + " / " + quoted(TextView(shown.informativeText));
  return "question " + quoted(TextView(shown.messageText)) + " / " + quoted(TextView(shown.informativeText)) +
         " [" + quoted(TextView(shown.defaultButton)) + " " + quoted(TextView(shown.alternateButton)) + "]";
}

Shown questionAbout(const Text& line) {
  return {u"Unrecognized line",
          u"The line '" + line +
              u"' was not recognized (not a comment and missing a '='). Do you want to ignore this line and "
              u"try to continue reading the file?",
          u"Ignore and Continue", u"Cancel"};
}

// Answers the questions from the bits of `answers` and records every alert in the order shown.
class RecordingAlerts : public ReaderAlerts {
 public:
  explicit RecordingAlerts(std::uint8_t answers) : answers_(answers) {}

  void showMessage(const Text& messageText, const Text& informativeText) override {
    shown.push_back({messageText, informativeText, {}, {}});
  }
  int askQuestion(const Text& messageText, const Text& defaultButton, const Text& alternateButton,
                  const Text& informativeText) override {
    shown.push_back({messageText, informativeText, defaultButton, alternateButton});
    const std::size_t question = questions_++;
    // Every answer but the default button's counts as "Cancel": the platform's alternate, other and error
    // returns, and the first-button return of its newer alerts.
    static constexpr int kCancelAnswers[] = {NSAlertAlternateReturn, NSAlertOtherReturn, -2,
                                             NSAlertFirstButtonReturn};
    return answersIgnore(answers_, question) ? NSAlertDefaultReturn : kCancelAnswers[question % 4];
  }

  std::vector<Shown> shown;

 private:
  std::uint8_t answers_;
  std::size_t questions_ = 0;
};

void compareAlerts(const std::vector<Shown>& shown, const std::vector<Shown>& expected, Faults& faults) {
  const std::size_t n = std::max(shown.size(), expected.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i < shown.size() && i < expected.size() && shown[i] == expected[i]) continue;
    faults.push_back("alert " + std::to_string(i + 1) + ": shown " +
                     (i < shown.size() ? describe(shown[i]) : "nothing") + ", expected " +
                     (i < expected.size() ? describe(expected[i]) : "nothing"));
    return;
  }
}

// --- The store and its text ---

Entries entriesOf(const StoreSlot& slot) {
  Entries entries;
  for (const Text& key : slot.allKeys()) {
    const Text* value = slot.objectForKey(key);
    entries[key] = value ? *value : u"(no value for a listed key)";
  }
  return entries;
}

void compareEntries(const StoreSlot& slot, const Entries& expected, const std::string& what, Faults& faults) {
  if (slot.count() != expected.size())
    faults.push_back(what + " holds " + std::to_string(slot.count()) + " entries, expected " +
                     std::to_string(expected.size()));
  for (const auto& [key, value] : expected) {
    const Text* found = slot.objectForKey(key);
    if (!found)
      faults.push_back(what + " lacks the key " + quoted(TextView(key)));
    else if (*found != value)
      faults.push_back(what + " holds " + quoted(TextView(*found)) + " for the key " + quoted(TextView(key)) +
                       ", expected " + quoted(TextView(value)));
  }
  for (const Text& key : slot.allKeys())
    if (!expected.contains(key))
      faults.push_back(what + " holds the unexpected key " + quoted(TextView(key)));
}

// Keys in the order the writer must follow: canonical caseless order (ICU's comparison of
// NFD(fold(NFD(x)))), ties by code unit.
bool sortsBefore(const Text& a, const Text& b) {
  UErrorCode status = U_ZERO_ERROR;
  const int32_t order = unorm_compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                      static_cast<int32_t>(b.size()), U_COMPARE_IGNORE_CASE, &status);
  if (U_SUCCESS(status) && order != 0) return order < 0;
  return a < b;
}

std::optional<std::string> utf8Of(const Text& text) {
  int32_t bytes = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &bytes, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return std::nullopt;
  std::string out(static_cast<std::size_t>(bytes), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), bytes, &bytes, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

std::vector<Text> sortedKeys(const Entries& entries) {
  std::vector<Text> keys;
  for (const auto& entry : entries) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end(), sortsBefore);
  return keys;
}

std::optional<std::string> expectedWriting(const Entries& entries, const std::vector<Text>& keys) {
  Text text = u"# Edited with Trellwick 0.2007.07.04\n\n";
  for (const Text& key : keys) text += key + u" = " + entries.at(key) + u"\n";
  return utf8Of(text);
}

// The first line where two writings differ, for the report.
std::string firstDifference(std::string_view written, std::string_view expected) {
  std::size_t line = 1;
  std::size_t start = 0;
  for (std::size_t i = 0;; ++i) {
    const bool endW = i >= written.size();
    const bool endE = i >= expected.size();
    if (endW || endE || written[i] != expected[i]) {
      const std::size_t endOfW = std::min(written.find('\n', start), written.size());
      const std::size_t endOfE = std::min(expected.find('\n', start), expected.size());
      return "line " + std::to_string(line) + " written as " +
             quoted(written.substr(std::min(start, written.size()), endOfW - std::min(start, endOfW))) +
             ", expected " +
             quoted(expected.substr(std::min(start, expected.size()), endOfE - std::min(start, endOfE)));
    }
    if (written[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
}

}  // namespace

std::vector<std::string> storeReadBackFaults(const StoreSlot& slot) {
  Faults faults;
  const Entries entries = entriesOf(slot);
  const std::string written = vmxData(slot);

  const std::vector<Text> keys = sortedKeys(entries);

  // The entry table shows the rows in the order of ithKey, the writer writes the lines in the same order.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Text* key = slot.ithKey(static_cast<std::int64_t>(i));
    if (!key || *key != keys[i]) {
      faults.push_back("ithKey(" + std::to_string(i) + ") gives " +
                       (key ? quoted(TextView(*key)) : "nothing") + ", expected " +
                       quoted(TextView(keys[i])));
      break;
    }
  }
  if (slot.ithKey(-1) || slot.ithKey(static_cast<std::int64_t>(keys.size())))
    faults.push_back("ithKey gives a key outside 0 to count - 1");

  const std::optional<std::string> expected = expectedWriting(entries, keys);
  if (!expected)
    faults.push_back("the store holds a text that UTF-8 cannot carry");
  else if (written != *expected)
    faults.push_back("the writer's text differs: " + firstDifference(written, *expected));

  StoreSlot back;
  RecordingAlerts alerts(0);  // "Cancel" should any question come
  Error error{"untouched", 1, {}};
  if (!readVMXData(written, back, alerts, &error)) faults.push_back("reading the written text failed");
  compareAlerts(alerts.shown, {}, faults);
  compareEntries(back, entries, "the store read back from the written text", faults);

  const std::string rewritten = vmxData(back);
  if (rewritten != written)
    faults.push_back("writing the store read back gives other bytes: " + firstDifference(rewritten, written));
  return faults;
}

std::vector<std::string> readerFaults(std::string_view input) {
  const auto control = [&](std::size_t i) -> std::uint8_t {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : 0xFF;
  };
  const std::uint8_t answers = control(0);
  const std::size_t lengthLimit = control(1) < 0x40 ? control(1) : kTextLengthLimit;
  const char16_t* const macRomanTableGiven = control(1) == 0x40 ? nullptr : macRomanTable();
  const std::string_view file = input.substr(std::min<std::size_t>(2, input.size()));
  if (file.size() > INT32_MAX) return {"the input is too long for these checks"};

  Faults faults;
  // The slot starts with a store that no read can make (its key holds an LF), to see what a refused read
  // leaves and that every other read replaces it.
  const Text earlierKey = u"\nan earlier store";
  StoreSlot slot;
  slot.replaceWithNewStore();
  slot.setObject(u"kept", earlierKey);

  RecordingAlerts alerts(answers);
  Error error{"untouched", 1, {}};
  const bool ok = readVMXData(file, slot, alerts, &error, lengthLimit, macRomanTableGiven);
  const PlainRead plain = readPlainly(file, answers, lengthLimit, macRomanTableGiven != nullptr);
  const bool refused = plain.undecodable || plain.refused;

  const bool expectOk = !refused && !plain.cancelled;
  if (ok != expectOk)
    faults.push_back(std::string("the read gave ") + (ok ? "true" : "false") + ", expected " +
                     (expectOk ? "true" : "false") + (plain.undecodable ? " (undecodable)" : "") +
                     (plain.refused ? " (too big)" : "") + (plain.cancelled ? " (cancelled)" : ""));
  if (ok && error != Error{"untouched", 1, {}})
    faults.push_back("a read that succeeded wrote the error slot");
  if (!ok && !error.isUserCancelled()) faults.push_back("a failed read left no user-cancelled error");
  if (!ok) {
    // A caller that wants no error passes none; the read must fail the same way without one.
    StoreSlot again;
    RecordingAlerts answeredAgain(answers);
    if (readVMXData(file, again, answeredAgain, nullptr, lengthLimit, macRomanTableGiven))
      faults.push_back("the read without an error slot gave true");
    if (again.holdsStore() == refused || entriesOf(again) != (refused ? Entries{} : plain.entries))
      faults.push_back("the read without an error slot left another store");
  }

  std::vector<Shown> expectedAlerts;
  if (plain.undecodable) expectedAlerts.push_back({u"Error while reading file", kUndecodableText, {}, {}});
  if (plain.refused) expectedAlerts.push_back({u"File too big", kTooBigText, {}, {}});
  for (const Text& line : plain.asked) expectedAlerts.push_back(questionAbout(line));
  compareAlerts(alerts.shown, expectedAlerts, faults);

  if (refused) {
    compareEntries(slot, {{earlierKey, u"kept"}}, "the slot after a refused read", faults);
    return faults;
  }
  compareEntries(slot, plain.entries, "the store read", faults);
  for (std::string& fault : storeReadBackFaults(slot)) faults.push_back(std::move(fault));
  return faults;
}

}  // namespace trellwick
