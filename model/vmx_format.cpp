#include "model/vmx_format.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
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
  const char16_t* macRoman = nullptr;  // macRomanTable(), for Mac OS Roman
  std::unique_ptr<Charset> charset;    // for a set the file names
};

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

std::optional<DecodedSource> decode(std::string_view data) {
  if (const auto length = utf8DecodedLength(data)) {
    // A byte order mark that the user's editor wrote is no part of the first key; it is one unit.
    if (data.starts_with(kUTF8ByteOrderMark))
      return DecodedSource{data.substr(kUTF8ByteOrderMark.size()), "UTF-8", *length - 1, nullptr, nullptr};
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
  if (const char16_t* macRoman = macRomanTable())
    return DecodedSource{data, std::string(kMacOSRoman), data.size(), macRoman, nullptr};
  return std::nullopt;
}

// A hint for the room the store should make: at most one setting per line (lines counted by
// whichever of CR and LF ends more of them) and per `=`, so that blank lines and comments without one
// make no room. Exact for files that end their lines one way and hold one `=` per setting; a comment
// that holds an `=` makes room for one entry the store does not get.
std::size_t settingCountHint(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t lf = 0;
  std::size_t cr = 0;
  std::size_t equals = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i eqs = _mm_set1_epi8('=');
  while (n - i >= 16) {
    // Per byte lane, counts of up to 255 blocks, then summed into the totals.
    __m128i lfCounts = _mm_setzero_si128();
    __m128i crCounts = _mm_setzero_si128();
    __m128i eqCounts = _mm_setzero_si128();
    for (int block = 0; block < 255 && n - i >= 16; ++block, i += 16) {
      const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      lfCounts = _mm_sub_epi8(lfCounts, _mm_cmpeq_epi8(bytes16, lfs));
      crCounts = _mm_sub_epi8(crCounts, _mm_cmpeq_epi8(bytes16, crs));
      eqCounts = _mm_sub_epi8(eqCounts, _mm_cmpeq_epi8(bytes16, eqs));
    }
    const auto total = [](__m128i counts) {
      const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
      return static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    };
    lf += total(lfCounts);
    cr += total(crCounts);
    equals += total(eqCounts);
  }
#endif
  for (; i < n; ++i) {
    lf += p[i] == '\n';
    cr += p[i] == '\r';
    equals += p[i] == '=';
  }
  return std::min(std::max(lf, cr) + 1, equals);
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
// Blank lines, comments and `=` are then found in the bytes, and only keys and values are decoded, into
// the loader's room. `decode(bytes, out)` writes the code units of `bytes` at `out` and returns their
// end.
template <typename Decode>
Line readLine(std::string_view bytes, KeyValueStore::BulkLoader& loader, const Decode& decode) {
  const std::string_view content = trimmedASCII(bytes);
  if (content.empty()) return {};
  const auto decoded = [&decode](std::string_view from, char16_t* out) {
    return TextView(out, static_cast<std::size_t>(decode(from, out) - out));
  };
  // A byte gives at most one unit.
  const auto room = [&loader, &content] { return loader.room(content.size()); };
  const auto beyondASCII = [](char c) { return static_cast<unsigned char>(c) >= kFirstBeyondASCII; };
  // The line may begin or end with white space beyond ASCII, which only its characters tell.
  if (beyondASCII(content.front()) || beyondASCII(content.back()))
    return lineOfText(decoded(content, room()));
  if (content.front() == '#') return {};
  char16_t* const out = room();
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) return {LineKind::kUnrecognized, decoded(content, out), {}};
  // Only the key's end and the value's beginning can be white space beyond ASCII here; trimmed()
  // looks at just those ends when they are not.
  const TextView key = decoded(trimmedASCII(content.substr(0, equals)), out);
  const TextView value = decoded(trimmedASCII(content.substr(equals + 1)), out + key.size());
  return {LineKind::kSetting, trimmed(key), trimmed(value)};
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

// readVMXData, but for running out of memory, which leaves this by std::bad_alloc.
VMXReadResult readAll(std::string_view data, KeyValueStore& store, const UnrecognizedLineQuestion& ignoreLine,
                      const ReadProgress& progress, std::size_t lengthLimit) {
  const std::optional<DecodedSource> source = decode(data);
  if (!source) return {VMXReadResult::kNotDecodable};
  if (source->length >= lengthLimit) return {VMXReadResult::kTooBig};
  if (source->length == 0) return {VMXReadResult::kRead, source->encoding};

  const std::string_view bytes = source->bytes;
  // Every line's decoded text fits a block for the whole text.
  KeyValueStore::BulkLoader loader(store, settingCountHint(bytes), source->length);
  Text decodedLine;  // for a set the file names, whose converter decodes into a text of its own
  const auto readOne = [&](std::string_view lineBytes) -> Line {
    if (source->charset) {
      decodedLine.clear();
      source->charset->appendDecoded(lineBytes, decodedLine);
      return lineOfText(decodedLine);  // the loader copies a setting's key and value into its block
    }
    if (source->macRoman) {
      return readLine(lineBytes, loader, [table = source->macRoman](std::string_view in, char16_t* out) {
        return decodeMacRoman(in, table, out);
      });
    }
    return readLine(lineBytes, loader,
                    [](std::string_view in, char16_t* out) { return decodeUTF8(in, out); });
  };

  LineBreaks breaks(bytes);
  std::size_t start = 0;
  // Progress is told at line starts, once the next interval is passed; none is told without a listener.
  std::size_t nextReport = progress ? 0 : bytes.size() + 1;
  for (;;) {
    if (start >= nextReport) {
      if (!progress(start, bytes.size())) {
        loader.commit();  // a stopped read keeps the settings of the lines before, as a cancelled one
        return {VMXReadResult::kCancelled, source->encoding};
      }
      nextReport = start + kProgressInterval;
    }
    const std::size_t lineBreak = breaks.next(start);
    const Line line = readOne(bytes.substr(start, lineBreak - start));
    if (line.kind == LineKind::kSetting) {
      loader.add(line.first, line.second);
    } else if (line.kind == LineKind::kUnrecognized) {
      loader.commit();  // a cancelled read keeps the settings of the lines before this one
      if (!ignoreLine(line.first)) return {VMXReadResult::kCancelled, source->encoding};
    }
    if (lineBreak == bytes.size()) break;
    start = lineBreak + 1;
  }
  loader.commit();
  if (progress && !progress(bytes.size(), bytes.size())) return {VMXReadResult::kCancelled, source->encoding};
  return {VMXReadResult::kRead, source->encoding};
}

}  // namespace

VMXReadResult readVMXData(std::string_view data, KeyValueStore& store,
                          const UnrecognizedLineQuestion& ignoreLine, std::size_t lengthLimit) {
  return readVMXData(data, store, ignoreLine, ReadProgress(), lengthLimit);
}

VMXReadResult readVMXData(std::string_view data, KeyValueStore& store,
                          const UnrecognizedLineQuestion& ignoreLine, const ReadProgress& progress,
                          std::size_t lengthLimit) {
  try {
    return readAll(data, store, ignoreLine, progress, lengthLimit);
  } catch (const std::bad_alloc&) {
    // What this read took of memory on its way is freed by now, but for what went into the store.
    return {VMXReadResult::kOutOfMemory};
  }
}

VMXReadResult readVMXText(TextView text, KeyValueStore& store, const UnrecognizedLineQuestion& ignoreLine) {
  // Valid UTF-8 reads as UTF-8, whatever a `.encoding` line in it says; a lone surrogate, which no
  // file can hold, becomes U+FFFD as a save would write it.
  return readVMXData(toUTF8(text), store, ignoreLine);
}

std::string vmxData(const KeyValueStore& store) { return vmxData(store, WriteProgress()); }

std::string vmxData(const KeyValueStore& store, const WriteProgress& progress) {
  // The exact size first, so that the text is written into one buffer, once.
  std::size_t size = kHeader.size();
  store.forEach([&size](TextView key, TextView value) { size += vmxLineLength(key, value); });
  std::string out;
  out.reserve(size);
  adviseLargePages(out.data(), size);
  out.resize(size);
  char* const begin = out.data();
  char* dst = begin;
  std::memcpy(dst, kHeader.data(), kHeader.size());
  dst += kHeader.size();
  if (progress) progress(0, size);
  // Told after the line that passes the next interval, but for the last, which the end tells; without
  // a listener no line passes it.
  std::size_t nextReport = progress ? kProgressInterval : SIZE_MAX;
  // Each position of the sorted order in turn, its key and the value stored under it.
  store.forEachInOrder([&](TextView key, TextView value) {
    dst = writeVMXLine(key, value, dst);
    if (const auto done = static_cast<std::size_t>(dst - begin); done >= nextReport) [[unlikely]] {
      if (done < size) progress(done, size);
      nextReport = done + kProgressInterval;
    }
  });
  if (progress) progress(size, size);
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
