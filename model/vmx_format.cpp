#include "model/vmx_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "model/large_block.h"
#include "platform/foundation/charset.h"
#include "trellwick/version.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trellwick {

namespace {

// The first line of every save names the editor and this build's version; an empty line follows it.
const std::string kHeader = std::string("# Edited with Trellwick ") + kTrellwickVersion + "\n\n";
constexpr std::string_view kUTF8ByteOrderMark = "\xEF\xBB\xBF";

// The bytes of the file as the encoding it is read in; each line is decoded on its own, so the whole
// text never has to exist at once. CR and LF are single bytes in every encoding read, never part of a
// longer sequence, so lines can be found in the bytes.
struct DecodedSource {
  std::string_view bytes;
  std::string encoding;                // as VMXReadResult names it
  std::size_t length = 0;              // in UTF-16 code units
  const char16_t* macRoman = nullptr;  // for Mac OS Roman
  std::unique_ptr<Charset> charset;    // for a set the file names
};

// The ASCII members of the trimming set: all that can be told of white space in bytes whose encoding
// is not known yet, or before they are decoded.
bool isASCIIBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// `text` without the ASCII members of the trimming set at its ends.
std::string_view trimmedASCII(std::string_view text) {
  while (!text.empty() && isASCIIBlank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && isASCIIBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The value of the last `.encoding` setting, without its quotation marks, found in the bytes
// themselves: safe, as every set that may be named keeps ASCII as ASCII.
std::optional<std::string_view> declaredEncoding(std::string_view bytes) {
  std::optional<std::string_view> declared;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    const std::string_view line = trimmedASCII(bytes.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || trimmedASCII(line.substr(0, equals)) != ".encoding") continue;
    std::string_view value = trimmedASCII(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    declared = value;
  }
  return declared;
}

std::optional<DecodedSource> decode(std::string_view data, const char16_t* macRoman) {
  if (const auto length = utf8DecodedLength(data)) {
    // A byte order mark that the user's editor wrote is no part of the first key.
    if (data.starts_with(kUTF8ByteOrderMark))
      return DecodedSource{data.substr(3), "UTF-8", *length - 1, nullptr, nullptr};
    return DecodedSource{data, "UTF-8", *length, nullptr, nullptr};
  }
  // Not UTF-8: the set that the file names for its bytes, if it decodes them, else the guess of old
  // files that name none.
  if (const std::optional<std::string_view> name = declaredEncoding(data)) {
    if (std::unique_ptr<Charset> charset = Charset::open(*name)) {
      if (const auto length = charset->decodedLength(data))
        return DecodedSource{data, std::string(*name), *length, nullptr, std::move(charset)};
    }
  }
  if (macRoman) return DecodedSource{data, std::string(kMacOSRoman), data.size(), macRoman, nullptr};
  return std::nullopt;
}

// The number of lines, counted by whichever of CR and LF ends more of them: a hint for the room the
// store should make, exact for files that end their lines one way.
std::size_t lineCountHint(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t lf = 0;
  std::size_t cr = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i crs = _mm_set1_epi8('\r');
  while (n - i >= 16) {
    // Per byte lane, counts of up to 255 blocks, then summed into the totals.
    __m128i lfCounts = _mm_setzero_si128();
    __m128i crCounts = _mm_setzero_si128();
    for (int block = 0; block < 255 && n - i >= 16; ++block, i += 16) {
      const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      lfCounts = _mm_sub_epi8(lfCounts, _mm_cmpeq_epi8(bytes16, lfs));
      crCounts = _mm_sub_epi8(crCounts, _mm_cmpeq_epi8(bytes16, crs));
    }
    const __m128i lfSums = _mm_sad_epu8(lfCounts, _mm_setzero_si128());
    const __m128i crSums = _mm_sad_epu8(crCounts, _mm_setzero_si128());
    lf += static_cast<std::size_t>(_mm_cvtsi128_si32(lfSums) + _mm_extract_epi16(lfSums, 4));
    cr += static_cast<std::size_t>(_mm_cvtsi128_si32(crSums) + _mm_extract_epi16(crSums, 4));
  }
#endif
  for (; i < n; ++i) {
    lf += p[i] == '\n';
    cr += p[i] == '\r';
  }
  return std::max(lf, cr) + 1;
}

// The line breaks of the bytes in turn. The next CR and the next LF are each searched for once and
// kept until passed, so that bytes that end their lines with only one of them are still scanned once.
class LineBreaks {
 public:
  explicit LineBreaks(std::string_view bytes) : bytes_(bytes), lf_(find('\n', 0)), cr_(find('\r', 0)) {}

  // The position of the first CR or LF at or after `from`, or the size of the bytes when there is none.
  std::size_t next(std::size_t from) {
    if (lf_ < from) lf_ = find('\n', from);
    if (cr_ < from) cr_ = find('\r', from);
    return std::min(lf_, cr_);
  }

 private:
  std::size_t find(char c, std::size_t from) const {
    const void* at = std::memchr(bytes_.data() + from, c, bytes_.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - bytes_.data()) : bytes_.size();
  }

  std::string_view bytes_;
  std::size_t lf_;
  std::size_t cr_;
};

// Decoded text for the store: one room, sized for the whole decoded text, which every line's key
// and value are written into one after the other and which the store keeps. The room is only touched
// as far as it is written; a line that puts nothing into the store leaves it as it was.
class TextRoom {
 public:
  TextRoom(KeyValueStore& store, std::size_t units) : store_(store) { take(units); }

  // Room for `units` more code units at the cursor.
  char16_t* at(std::size_t units) {
    if (static_cast<std::size_t>(end_ - cursor_) < units) take(std::max<std::size_t>(units, 4096));
    return cursor_;
  }

  // Keeps what was written up to `end`.
  void keep(char16_t* end) { cursor_ = end; }

 private:
  void take(std::size_t units) {
    cursor_ = store_.textRoom(units);
    end_ = cursor_ + units;
  }

  KeyValueStore& store_;
  char16_t* cursor_ = nullptr;
  char16_t* end_ = nullptr;
};

// Settings wait a few lines before they go into the store, so that the store can fetch each one's
// table slot from memory meanwhile; they still go in one by one, in the order of their lines. Each
// key is hashed once, for the fetch and for the insert.
class PendingSettings {
 public:
  explicit PendingSettings(KeyValueStore& store) : store_(store) {}

  void add(TextView key, TextView value) {
    const KeyValueStore::Hash hash = KeyValueStore::hashOf(key);
    store_.prefetch(hash);
    if (size_ == kDepth) setOldest();
    ring_[(head_ + size_) % kDepth] = {key, value, hash};
    ++size_;
  }

  void setAll() {
    while (size_ != 0) setOldest();
  }

 private:
  static constexpr std::size_t kDepth = 8;
  struct Setting {
    TextView key;
    TextView value;
    KeyValueStore::Hash hash;
  };

  void setOldest() {
    const Setting& setting = ring_[head_];
    store_.setObjectInPlace(setting.value, setting.key, setting.hash, isASCII(setting.key));
    head_ = (head_ + 1) % kDepth;
    --size_;
  }

  KeyValueStore& store_;
  std::array<Setting, kDepth> ring_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

// What one line of the file is, once read.
enum class LineKind { kNothing, kSetting, kUnrecognized };
struct Line {
  LineKind kind = LineKind::kNothing;
  TextView first;   // the key of a setting, or the trimmed unrecognized line
  TextView second;  // the value of a setting
};

// What the reader makes of a line already decoded: blank or a comment, a setting, or unrecognized.
Line lineOfText(TextView text) {
  const TextView content = trimmed(text);
  if (content.empty() || content.front() == u'#') return {};
  const std::size_t equals = content.find(u'=');
  if (equals == TextView::npos) return {LineKind::kUnrecognized, content, {}};
  return {LineKind::kSetting, trimmed(content.substr(0, equals)), trimmed(content.substr(equals + 1))};
}

// Reads the line in `bytes`, which holds no CR or LF, of an encoding that keeps each ASCII byte a
// character of its own and has no other byte sequence that decodes to ASCII (UTF-8 and Mac OS Roman).
// Blank lines, comments and `=` are then found in the bytes, and only keys and values are decoded.
// `decode(bytes, out)` writes the code units of `bytes` at `out` and returns their end.
template <typename Decode>
Line readLine(std::string_view bytes, TextRoom& room, const Decode& decode) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  while (begin < end && isASCIIBlank(*begin)) ++begin;
  while (end > begin && isASCIIBlank(end[-1])) --end;
  if (begin == end) return {};
  const auto text = [](const unsigned char* from, const unsigned char* to) {
    return std::string_view(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
  };

  if (*begin >= 0x80 || end[-1] >= 0x80) {
    // The line may begin or end with white space beyond ASCII, which only its characters tell.
    char16_t* const out = room.at(static_cast<std::size_t>(end - begin));
    char16_t* const decodedEnd = decode(text(begin, end), out);
    const Line line = lineOfText(TextView(out, static_cast<std::size_t>(decodedEnd - out)));
    if (line.kind == LineKind::kSetting) room.keep(decodedEnd);
    return line;
  }
  if (*begin == '#') return {};
  const auto* equals =
      static_cast<const unsigned char*>(std::memchr(begin, '=', static_cast<std::size_t>(end - begin)));
  char16_t* const out = room.at(static_cast<std::size_t>(end - begin));
  if (!equals) {
    char16_t* const decodedEnd = decode(text(begin, end), out);
    return {LineKind::kUnrecognized, TextView(out, static_cast<std::size_t>(decodedEnd - out)), {}};
  }
  const unsigned char* keyEnd = equals;
  while (keyEnd > begin && isASCIIBlank(keyEnd[-1])) --keyEnd;
  const unsigned char* valueBegin = equals + 1;
  while (valueBegin < end && isASCIIBlank(*valueBegin)) ++valueBegin;
  // Only the key's end and the value's beginning can be white space beyond ASCII here; trimmed()
  // looks at just those ends when they are not.
  char16_t* const keyOut = decode(text(begin, keyEnd), out);
  char16_t* const valueOut = decode(text(valueBegin, end), keyOut);
  room.keep(valueOut);
  return {LineKind::kSetting, trimmed(TextView(out, static_cast<std::size_t>(keyOut - out))),
          trimmed(TextView(keyOut, static_cast<std::size_t>(valueOut - keyOut)))};
}

// The line of one entry: "key = value\n" in UTF-8, vmxLineLength bytes, written at `out`; gives its end.
std::size_t vmxLineLength(TextView key, TextView value) { return utf8Length(key) + utf8Length(value) + 4; }
char* writeVMXLine(TextView key, TextView value, char* out) {
  out = encodeUTF8(key, out);
  std::memcpy(out, " = ", 3);
  out = encodeUTF8(value, out + 3);
  *out++ = '\n';
  return out;
}

}  // namespace

VMXReadResult readVMXData(std::string_view data, KeyValueStore& store,
                          const UnrecognizedLineQuestion& ignoreLine, std::size_t lengthLimit,
                          const char16_t* macRoman) {
  return readVMXData(data, store, ignoreLine, ReadProgress(), lengthLimit, macRoman);
}

VMXReadResult readVMXData(std::string_view data, KeyValueStore& store,
                          const UnrecognizedLineQuestion& ignoreLine, const ReadProgress& progress,
                          std::size_t lengthLimit, const char16_t* macRoman) {
  const std::optional<DecodedSource> source = decode(data, macRoman);
  if (!source) return {VMXReadResult::kNotDecodable, 0, {}};
  if (source->length >= lengthLimit) return {VMXReadResult::kTooBig, 0, {}};
  if (source->length == 0) return {VMXReadResult::kRead, 0, source->encoding};

  const std::string_view bytes = source->bytes;
  store.reserve(store.count() + lineCountHint(bytes));
  // Every line's decoded text fits the room for the whole text.
  TextRoom room(store, source->length);
  PendingSettings pending(store);
  Text decodedLine;  // for a set the file names, whose converter decodes into a text of its own
  const auto readOne = [&](std::string_view lineBytes) -> Line {
    if (source->charset) {
      decodedLine.clear();
      source->charset->appendDecoded(lineBytes, decodedLine);
      const Line line = lineOfText(decodedLine);
      if (line.kind != LineKind::kSetting) return line;
      // The key and value move into the room, which the store keeps.
      char16_t* const out = room.at(line.first.size() + line.second.size());
      std::copy(line.first.begin(), line.first.end(), out);
      std::copy(line.second.begin(), line.second.end(), out + line.first.size());
      room.keep(out + line.first.size() + line.second.size());
      return {LineKind::kSetting, TextView(out, line.first.size()),
              TextView(out + line.first.size(), line.second.size())};
    }
    if (source->macRoman) {
      return readLine(lineBytes, room, [table = source->macRoman](std::string_view in, char16_t* out) {
        return decodeMacRoman(in, table, out);
      });
    }
    return readLine(lineBytes, room, [](std::string_view in, char16_t* out) { return decodeUTF8(in, out); });
  };

  LineBreaks breaks(bytes);
  std::size_t start = 0;
  // Progress is told at line starts, once the next interval is passed; none is told without a listener.
  std::size_t nextReport = progress ? 0 : bytes.size() + 1;
  for (std::size_t number = 1;; ++number) {
    if (start >= nextReport) {
      if (!progress(start, bytes.size())) {
        pending.setAll();  // a stopped read keeps the settings of the lines before, as a cancelled one
        return {VMXReadResult::kCancelled, number, source->encoding};
      }
      nextReport = start + kProgressInterval;
    }
    const std::size_t lineBreak = breaks.next(start);
    const Line line = readOne(bytes.substr(start, lineBreak - start));
    if (line.kind == LineKind::kSetting) {
      pending.add(line.first, line.second);
    } else if (line.kind == LineKind::kUnrecognized) {
      pending.setAll();  // a cancelled read keeps the settings of the lines before this one
      if (!ignoreLine(line.first)) return {VMXReadResult::kCancelled, number, source->encoding};
    }
    if (lineBreak == bytes.size()) break;
    start = lineBreak + 1;
  }
  pending.setAll();
  if (progress && !progress(bytes.size(), bytes.size()))
    return {VMXReadResult::kCancelled, 0, source->encoding};
  return {VMXReadResult::kRead, 0, source->encoding};
}

VMXReadResult readVMXText(TextView text, KeyValueStore& store, const UnrecognizedLineQuestion& ignoreLine) {
  // Valid UTF-8 reads as UTF-8, whatever a `.encoding` line in it says; a lone surrogate, which no
  // file can hold, becomes U+FFFD as a save would write it.
  return readVMXData(toUTF8(text), store, ignoreLine);
}

std::string vmxData(const KeyValueStore& store) {
  // The exact size first, so that the text is written into one buffer, once.
  std::size_t size = kHeader.size();
  store.forEach([&size](TextView key, TextView value) { size += vmxLineLength(key, value); });
  std::string out;
  out.reserve(size);
  adviseLargePages(out.data(), size);
  out.resize(size);
  char* dst = out.data();
  std::memcpy(dst, kHeader.data(), kHeader.size());
  dst += kHeader.size();
  // Each position of the sorted order in turn, its key and the value stored under it.
  store.forEachInOrder([&dst](TextView key, TextView value) { dst = writeVMXLine(key, value, dst); });
  return out;
}

std::string vmxLines(const KeyValueStore& store, const std::vector<Text>& keys) {
  std::size_t size = 0;
  for (const Text& key : keys)
    if (const TextView* value = store.objectForKey(key)) size += vmxLineLength(key, *value);
  std::string out(size, '\0');
  char* dst = out.data();
  for (const Text& key : keys)
    if (const TextView* value = store.objectForKey(key)) dst = writeVMXLine(key, *value, dst);
  return out;
}

bool misstatesItsEncoding(const KeyValueStore& store) {
  const TextView* declared = store.objectForKey(kEncodingKey);
  if (!declared) return false;
  TextView name = *declared;
  if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') name = name.substr(1, name.size() - 2);
  if (namesUTF8(toUTF8(name))) return false;
  bool outsideASCII = false;
  store.forEach(
      [&](TextView key, TextView value) { outsideASCII = outsideASCII || !isASCII(key) || !isASCII(value); });
  return outsideASCII;
}

bool keyBreaksLine(TextView key) {
  if (key.find_first_of(u"=\r\n") != TextView::npos) return true;
  const TextView content = trimmed(key);
  return !content.empty() && content.front() == u'#';
}

bool valueBreaksLine(TextView value) {
  // A value may be many megabytes long; its units are compared eight at a time.
  const char16_t* units = value.data();
  const std::size_t n = value.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi16(u'\r');
  const __m128i lfs = _mm_set1_epi16(u'\n');
  for (; n - i >= 8; i += 8) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(eight, crs), _mm_cmpeq_epi16(eight, lfs))) != 0)
      return true;
  }
#endif
  for (; i < n; ++i)
    if (units[i] == u'\r' || units[i] == u'\n') return true;
  return false;
}

std::optional<char16_t> trimmedEnd(TextView text) {
  if (!text.empty() && isWhitespaceOrNewline(text.front())) return text.front();
  if (!text.empty() && isWhitespaceOrNewline(text.back())) return text.back();
  return std::nullopt;
}

}  // namespace trellwick
