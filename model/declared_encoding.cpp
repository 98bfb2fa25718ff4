#include "model/declared_encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/work_crew.h"

namespace trellwick {
namespace {

constexpr std::string_view kUTF8ByteOrderMark = "\xEF\xBB\xBF";

struct ByteOrderMark {
  std::string_view bytes;
  std::string_view set;
};
// UTF-32's little-endian mark begins with UTF-16's: FF FE 00 00 is taken for UTF-32, as in UTF-16 it
// would begin the text with U+0000, which no line of a setting begins with.
constexpr ByteOrderMark kMarks[] = {
    {std::string_view("\xFF\xFE\0\0", 4), "UTF-32LE"},
    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32BE"},
    {"\xFF\xFE", "UTF-16LE"},
    {"\xFE\xFF", "UTF-16BE"},
};

template <typename View>
View unquoted(View value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

bool isUnicodeForm(Charset::Form form) {
  return form == Charset::Form::kUTF16LE || form == Charset::Form::kUTF16BE ||
         form == Charset::Form::kUTF32LE || form == Charset::Form::kUTF32BE;
}

bool isUTF16(const Charset* set) {
  return set && (set->form() == Charset::Form::kUTF16LE || set->form() == Charset::Form::kUTF16BE);
}

// The units of `bytes` read as UTF-16 of one byte order, one byte a unit: an ASCII unit as itself,
// every other as 0x80, which stands for no ASCII character. A byte left over is dropped.
std::string asciiOfUTF16(std::string_view bytes, bool littleEndian) {
  std::string out(bytes.size() / 2, '\0');
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned unit = littleEndian ? p[2 * i] | p[2 * i + 1] << 8 : p[2 * i] << 8 | p[2 * i + 1];
    out[i] = static_cast<char>(unit < kFirstBeyondASCII ? unit : kFirstBeyondASCII);
  }
  return out;
}

// `bytes` read as Mac OS Roman, one unit a byte; nothing when ICU lacks the converter.
std::optional<VMXDecoding> macRomanDecoding(std::string_view bytes) {
  const char16_t* macRoman = macRomanTable();
  if (!macRoman) return std::nullopt;
  VMXDecoding decoding;
  decoding.kind = VMXDecoding::kByTable;
  decoding.bytes = bytes;
  decoding.length = bytes.size();
  decoding.table = macRoman;
  decoding.encoding = std::string(kMacOSRoman);
  return decoding;
}

// The name a read in `set` goes by: the set's own, but for the web's "macintosh", which is the Mac OS
// Roman that files without a declaration are read in, under one name wherever it comes from.
std::string readingName(const Charset& set) {
  return set.name() == "macintosh" ? std::string(kMacOSRoman) : set.name();
}

// `bytes`, which decode to `length` units, decoded whole by `set`.
VMXDecoding wholeDecoding(std::string_view bytes, std::unique_ptr<Charset> set, std::size_t length) {
  VMXDecoding decoding;
  decoding.kind = VMXDecoding::kWhole;
  decoding.bytes = bytes;
  decoding.length = length;
  decoding.encoding = readingName(*set);
  decoding.charset = std::move(set);
  return decoding;
}

// `bytes` decoded whole by `set`, when they decode.
std::optional<VMXDecoding> decodedWhole(std::string_view bytes, std::unique_ptr<Charset> set) {
  if (!set) return std::nullopt;
  const std::optional<std::size_t> length = set->decodedLength(bytes);
  if (!length) return std::nullopt;
  return wholeDecoding(bytes, std::move(set), *length);
}

// `bytes` decoded whole in the Unicode form `form` names, whatever they hold: a sequence that is no
// character of it is U+FFFD. Nothing when ICU lacks the converter.
std::optional<VMXDecoding> decodedReplacing(std::string_view bytes, std::string_view form) {
  std::unique_ptr<Charset> set = Charset::forLabel(form);
  if (!set || !set->replaceUndecodable()) return std::nullopt;
  std::optional<VMXDecoding> decoding = decodedWhole(bytes, std::move(set));
  if (decoding) decoding->replaced = decoding->charset->replacedCount();
  return decoding;
}

// How valid UTF-8 `data` whose last declaration names `named` (null: a name that no set has) is read:
// kFollowed with `readsOtherwise` where the set decodes them as another text than UTF-8 does, which is
// then what they are read as; kFollowed alone where UTF-8 reads them as the set does (a declaration of
// UTF-8, or of a set that keeps ASCII over 7-bit bytes); else why they are read as UTF-8, among them a
// Unicode form of more than one byte a unit, which is no reading of bytes that declare it in ASCII.
VMXReadResult::Unfollowed howDeclaredReads(std::string_view data, Charset* named, bool* readsOtherwise) {
  *readsOtherwise = false;
  if (!named) return VMXReadResult::kUnknownSet;
  if (named->form() == Charset::Form::kUTF8) return VMXReadResult::kFollowed;
  const bool ascii = std::none_of(data.begin(), data.end(), [](char byte) {
    return static_cast<unsigned char>(byte) >= kFirstBeyondASCII;
  });
  if (ascii && named->readsAsWritten(data)) return VMXReadResult::kFollowed;
  if (!named->decodedLength(data)) return VMXReadResult::kDoesNotDecode;
  if (isUnicodeForm(named->form())) return VMXReadResult::kBytesAreUTF8;
  *readsOtherwise = true;
  return VMXReadResult::kFollowed;
}

// `bytes` decoded by `set` in the way its form asks, when they decode.
std::optional<VMXDecoding> decodedBy(std::string_view bytes, std::unique_ptr<Charset> set) {
  switch (set->form()) {
    case Charset::Form::kUTF8:
      return std::nullopt;
    case Charset::Form::kByTable: {
      VMXDecoding decoding;
      decoding.kind = VMXDecoding::kByTable;
      decoding.bytes = bytes;
      decoding.length = bytes.size();
      decoding.table = set->table();
      decoding.encoding = readingName(*set);
      return decoding;
    }
    case Charset::Form::kKeepsASCII: {
      const std::optional<std::size_t> length = set->decodedLength(bytes);
      if (!length) return std::nullopt;
      VMXDecoding decoding;
      decoding.kind = VMXDecoding::kByLine;
      decoding.bytes = bytes;
      decoding.length = *length;
      decoding.encoding = readingName(*set);
      decoding.charset = std::move(set);
      return decoding;
    }
    default:
      return decodedWhole(bytes, std::move(set));
  }
}

// The distinct ASCII bytes of the text a save writes of `store`, whose text is all ASCII.
std::string asciiBytesWritten(const KeyValueStore& store) {
  std::array<bool, 128> present{};
  const auto note = [&present](auto text) {
    for (const auto unit : text) present[static_cast<std::size_t>(unit) & 0x7F] = true;
  };
  note(std::string_view(vmxData(KeyValueStore())));  // the header
  note(std::string_view(" =\n"));
  store.forEach([&note](TextView key, TextView value) {
    note(key);
    note(value);
  });
  std::string bytes;
  for (std::size_t byte = 0; byte < present.size(); ++byte)
    if (present[byte]) bytes.push_back(static_cast<char>(byte));
  return bytes;
}

}  // namespace

bool isEncodingKey(TextView key) {
  return key.size() == kEncodingKey.size() &&
         std::equal(key.begin(), key.end(), kEncodingKey.begin(),
                    [](char16_t a, char16_t b) { return lowerASCII(a) == b; });
}

bool isEncodingKey(std::string_view key) {
  return key.size() == kEncodingKey.size() &&
         std::equal(key.begin(), key.end(), kEncodingKey.begin(),
                    [](char a, char16_t b) { return lowerASCII(static_cast<unsigned char>(a)) == b; });
}

std::vector<std::string_view> declaredEncodings(std::string_view bytes) {
  std::vector<std::string_view> declared;
  // A declaration's line holds, after blanks, the key's dot first: the dots are found by memchr, which
  // passes over the bytes many at a time, and only a line whose first dot stands there is looked at.
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const auto blankInLine = [](char b) { return b == ' ' || b == '\t' || b == '\v' || b == '\f'; };
  const auto isBreak = [](char b) { return b == '\n' || b == '\r'; };
  for (const char* dot = begin; dot < end;) {
    dot = static_cast<const char*>(std::memchr(dot, '.', static_cast<std::size_t>(end - dot)));
    if (!dot) break;
    const char* lineStart = dot;
    while (lineStart > begin && blankInLine(lineStart[-1])) --lineStart;
    const bool firstInLine = lineStart == begin || isBreak(lineStart[-1]);
    if (!firstInLine || static_cast<std::size_t>(end - dot) < kEncodingKey.size() ||
        !isEncodingKey(std::string_view(dot, kEncodingKey.size()))) {
      ++dot;
      continue;
    }
    const char* lineEnd = dot + kEncodingKey.size();
    while (lineEnd < end && !isBreak(*lineEnd)) ++lineEnd;
    const std::string_view line(dot, static_cast<std::size_t>(lineEnd - dot));
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos && isEncodingKey(trimmedASCII(line.substr(0, equals))))
      declared.push_back(unquoted(trimmedASCII(line.substr(equals + 1))));
    dot = lineEnd;
  }
  return declared;
}

VMXDecoding decodingAsUTF8(std::string_view data, std::size_t length) {
  VMXDecoding decoding;
  decoding.encoding = "UTF-8";
  decoding.bytes = data;
  decoding.length = length;
  // A byte order mark that the user's editor wrote is no part of the first key; it is one unit.
  if (data.starts_with(kUTF8ByteOrderMark)) {
    decoding.bytes.remove_prefix(kUTF8ByteOrderMark.size());
    --decoding.length;
  }
  return decoding;
}

std::vector<std::size_t> declarationsToTry(const std::vector<std::string_view>& declared) {
  std::vector<std::size_t> positions;
  std::unordered_set<std::string_view> labelsSeen;
  std::unordered_set<std::string> setsSeen;
  for (std::size_t i = declared.size(); i-- > 0;) {
    if (!labelsSeen.insert(declared[i]).second) continue;
    const std::unique_ptr<Charset> named = Charset::forLabel(declared[i]);
    // A Unicode form of more than one byte a unit cannot be the set of bytes that hold its name as
    // ASCII; UTF-8 is read before any declaration is tried.
    if (!named || named->form() == Charset::Form::kUTF8 || isUnicodeForm(named->form())) continue;
    if (setsSeen.insert(named->canonicalName()).second) positions.push_back(i);
  }
  return positions;
}

namespace {

// What chooseDecoding needs of every byte of a file: its declarations, and its length in UTF-16 when it
// is UTF-8. Found in parts that end at line breaks, on the crew's threads where there is a crew: no
// declaration's line and no UTF-8 sequence spans two parts, so that the parts' findings joined in order
// are the whole file's.
struct ByteSurvey {
  std::vector<std::string_view> declared;
  std::optional<std::size_t> utf8Length;
};

ByteSurvey surveyOf(std::string_view data, WorkCrew* crew) {
  if (!crew) return {declaredEncodings(data), utf8DecodedLength(data)};
  constexpr std::size_t kPartsPerThread = 2;
  const std::size_t nominal = data.size() / (crew->size() * kPartsPerThread) + 1;
  std::vector<std::size_t> starts{0};
  for (std::size_t at = nominal; at < data.size(); at += nominal) {
    std::size_t i = std::max(at, starts.back());
    while (i < data.size() && data[i] != '\n' && data[i] != '\r') ++i;
    if (i >= data.size()) break;
    starts.push_back(i + 1);
    at = i + 1;
  }
  std::vector<ByteSurvey> parts(starts.size());
  crew->run(parts.size(), [&](std::size_t i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : data.size();
    const std::string_view part = data.substr(starts[i], end - starts[i]);
    parts[i] = {declaredEncodings(part), utf8DecodedLength(part)};
  });
  ByteSurvey whole{{}, 0};
  for (const ByteSurvey& part : parts) {
    whole.declared.insert(whole.declared.end(), part.declared.begin(), part.declared.end());
    if (whole.utf8Length && part.utf8Length)
      *whole.utf8Length += *part.utf8Length;
    else
      whole.utf8Length.reset();
  }
  return whole;
}

}  // namespace

std::optional<VMXDecoding> chooseDecoding(std::string_view data, WorkCrew* crew) {
  // With a mark, the file is in that form, and no byte of it reads as a set of one byte a character.
  for (const ByteOrderMark& mark : kMarks)
    if (data.starts_with(mark.bytes)) return decodedReplacing(data.substr(mark.bytes.size()), mark.set);
  // Text in UTF-16 without a mark: every ASCII character has a NUL byte beside it, and the text's
  // own declaration can be read only in its byte order. Valid UTF-8 it may be, when all ASCII. Its
  // first characters tell it (a comment, a key), without a look at all of the bytes of other files.
  constexpr std::size_t kFirstBytes = 64;
  if (std::memchr(data.data(), '\0', std::min(data.size(), kFirstBytes))) {
    for (const bool littleEndian : {true, false}) {
      const std::string ascii = asciiOfUTF16(data, littleEndian);
      const std::vector<std::string_view> declared = declaredEncodings(ascii);
      if (!declared.empty() && isUTF16(Charset::forLabel(declared.back()).get()))
        return decodedReplacing(data, littleEndian ? "UTF-16LE" : "UTF-16BE");
    }
  }
  const ByteSurvey survey = surveyOf(data, crew);
  const std::vector<std::string_view>& declared = survey.declared;
  if (const std::optional<std::size_t> length = survey.utf8Length) {
    std::unique_ptr<Charset> named = declared.empty() ? nullptr : Charset::forLabel(declared.back());
    VMXReadResult::Unfollowed reason = VMXReadResult::kFollowed;
    // 7-bit bytes with escapes are valid UTF-8 too; a set of escapes that they declare and that
    // decodes them reads them as their host meant. Without an escape byte every such set reads them as
    // ASCII. (HZ, whose escapes are printable, "~{", is read so only from bytes that are not UTF-8.)
    if (named && named->form() == Charset::Form::kStateful && std::memchr(data.data(), '\x1B', data.size())) {
      if (const std::optional<std::size_t> decoded = named->decodedLength(data))
        return wholeDecoding(data, std::move(named), *decoded);
      reason = VMXReadResult::kDoesNotDecode;
    } else if (!declared.empty() && !data.starts_with(kUTF8ByteOrderMark)) {
      // The declared set, where it reads the bytes as another text, is what the machine reads; a
      // UTF-8 byte order mark says UTF-8 as the other marks say their forms.
      bool readsOtherwise = false;
      reason = howDeclaredReads(data, named.get(), &readsOtherwise);
      if (readsOtherwise) {
        if (std::optional<VMXDecoding> declaredReading = decodedBy(data, std::move(named))) {
          declaredReading->otherAsUTF8 = true;
          return declaredReading;
        }
        reason = VMXReadResult::kDoesNotDecode;
      }
    } else if (!declared.empty()) {
      bool readsOtherwise = false;
      reason = howDeclaredReads(data, named.get(), &readsOtherwise);
    }
    VMXDecoding decoding = decodingAsUTF8(data, *length);
    if (reason != VMXReadResult::kFollowed) {
      decoding.unfollowed = declared.back();
      decoding.unfollowedReason = reason;
    }
    return decoding;
  }
  // Not UTF-8: the last declaration that decodes the bytes, else the guess of old files that name none.
  std::string unfollowed;
  VMXReadResult::Unfollowed reason = VMXReadResult::kFollowed;
  if (!declared.empty()) {
    unfollowed = declared.back();
    reason = Charset::forLabel(declared.back()) ? VMXReadResult::kDoesNotDecode : VMXReadResult::kUnknownSet;
  }
  for (const std::size_t i : declarationsToTry(declared)) {
    if (auto decoding = decodedBy(data, Charset::forLabel(declared[i]))) {
      if (i + 1 < declared.size()) {
        decoding->unfollowed = std::move(unfollowed);
        decoding->unfollowedReason = reason;
      }
      return decoding;
    }
  }
  std::optional<VMXDecoding> fallBack = macRomanDecoding(data);
  if (!fallBack) return std::nullopt;
  VMXDecoding& decoding = *fallBack;
  decoding.unfollowed = std::move(unfollowed);
  decoding.unfollowedReason = reason;
  // A file that is UTF-8 but for a character cut in half, say, is told where.
  decoding.undecodableAt = placeOfByte(data, utf8ReadingOf(data, /*untilInvalid=*/true).firstInvalid);
  return fallBack;
}

BytePlace placeOfByte(std::string_view bytes, std::size_t at, Charset* set) {
  at = std::min(at, bytes.size());
  BytePlace place{.line = 1, .byte = static_cast<unsigned char>(at < bytes.size() ? bytes[at] : 0)};
  const auto countLines = [&place](auto before) {
    // LF ends a line, and so does a CR that no LF follows.
    for (std::size_t i = 0; i < before.size(); ++i)
      if (before[i] == '\n' || (before[i] == '\r' && (i + 1 == before.size() || before[i + 1] != '\n')))
        ++place.line;
  };
  if (set && set->decodesWhole()) {
    if (set->decodedLength(bytes.substr(0, at))) {
      Text before;
      set->appendDecoded(bytes.substr(0, at), before);
      countLines(TextView(before));
    }
    return place;
  }
  countLines(bytes.substr(0, at));
  return place;
}

namespace {

std::optional<VMXDecoding> decodingAsChosen(std::string_view data, const EncodingChoice& choice,
                                            std::optional<BytePlace>* undecodableAt) {
  const auto dropMark = [&data](std::string_view mark) {
    if (data.starts_with(mark)) data.remove_prefix(mark.size());
  };
  if (choice.encoding == kMacOSRoman) return macRomanDecoding(data);
  std::unique_ptr<Charset> set = Charset::forLabel(choice.encoding);
  if (!set) return std::nullopt;
  if (set->form() == Charset::Form::kUTF8) {
    dropMark(kUTF8ByteOrderMark);
    const UTF8Reading reading = utf8ReadingOf(data);
    if (reading.replaced > 0 && !choice.replaceUndecodable) {
      *undecodableAt = placeOfByte(data, reading.firstInvalid);
      return std::nullopt;
    }
    // The reader's UTF-8 decoding reads each byte that begins no sequence as U+FFFD.
    VMXDecoding decoding;
    decoding.encoding = "UTF-8";
    decoding.bytes = data;
    decoding.length = reading.units;
    decoding.replaced = reading.replaced;
    return decoding;
  }
  for (const ByteOrderMark& mark : kMarks)
    if (set->name() == mark.set) dropMark(mark.bytes);
  if (!choice.replaceUndecodable) {
    if (const std::optional<std::size_t> at = set->firstUndecodable(data)) {
      *undecodableAt = placeOfByte(data, *at, set.get());
      return std::nullopt;
    }
  } else if (!set->replaceUndecodable()) {
    return std::nullopt;
  }
  std::optional<VMXDecoding> decoding = decodedBy(data, std::move(set));
  if (decoding && decoding->charset) decoding->replaced = decoding->charset->replacedCount();
  return decoding;
}

}  // namespace

std::optional<VMXDecoding> chosenDecoding(std::string_view data, const EncodingChoice& choice,
                                          std::optional<BytePlace>* undecodableAt) {
  std::optional<VMXDecoding> decoding = decodingAsChosen(data, choice, undecodableAt);
  // Named as the user chose it: a choice of ISO-8859-1, which reads as windows-1252, stays itself.
  if (decoding) decoding->encoding = choice.encoding;
  return decoding;
}

bool isChoosableEncoding(std::string_view encoding) {
  return encoding == kMacOSRoman ? macRomanTable() != nullptr : Charset::forLabel(encoding) != nullptr;
}

std::vector<Text> encodingDeclarationsToSet(const KeyValueStore& store) {
  std::vector<std::pair<Text, Text>> declarations;
  bool ascii = true;
  store.forEach([&](TextView key, TextView value) {
    ascii = ascii && isASCII(key) && isASCII(value);
    if (isEncodingKey(key)) declarations.emplace_back(key, value);
  });
  std::vector<Text> keys;
  if (declarations.empty()) {
    if (!ascii) keys.emplace_back(kEncodingKey);
    return keys;
  }
  std::optional<std::string> written;  // the whole text, for a set that reads it whole
  std::string bytesWritten;            // each byte of it once, for a set that reads each byte alone
  std::unordered_map<std::string, bool> readsAsWritten;  // by canonical name: each text read once
  for (const auto& [key, value] : declarations) {
    const TextView name = unquoted(TextView(value));
    const std::unique_ptr<Charset> set = isASCII(name) ? Charset::forLabel(toUTF8(name)) : nullptr;
    bool keep = false;
    if (!set) {
      // A set the reader cannot take apart may still be one that ICU reads otherwise than as written.
      if (ascii && !written) written = vmxData(store);
      keep = ascii && Charset::otherSetReadsAsWritten(toUTF8(name), *written);
    } else if (set->form() == Charset::Form::kUTF8) {
      keep = true;
    } else if (!ascii) {
      keep = false;
    } else if (const auto known = readsAsWritten.find(set->canonicalName()); known != readsAsWritten.end()) {
      keep = known->second;
    } else if (set->decodesWhole()) {
      if (!written) written = vmxData(store);
      keep = readsAsWritten[set->canonicalName()] = set->readsAsWritten(*written);
    } else {
      if (bytesWritten.empty()) bytesWritten = asciiBytesWritten(store);
      keep = readsAsWritten[set->canonicalName()] = set->readsAsWritten(bytesWritten);
    }
    if (!keep) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace trellwick
