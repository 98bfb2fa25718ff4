#include "model/vmx_format.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "model/declared_encoding.h"
#include "model/large_block.h"
#include "model/parallel_work.h"
#include "model/work_crew.h"
#include "platform/foundation/charset.h"
#include "trellwick/version.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trellwick {

namespace {

// The first line of every save names the editor and this build's version; an empty line follows it.
constexpr std::string_view kHeaderStart = "# Edited with Trellwick ";
const std::string kHeader = std::string(kHeaderStart) + kTrellwickVersion + "\n\n";
// A hint for the room the store should make: at most one setting per line (lines counted by
// whichever of CR and LF ends more of them) and per `=`, so that blank lines and comments without one
// make no room. Exact for files that end their lines one way and hold one `=` per setting; a comment
// that holds an `=` makes room for one entry the store does not get.
struct LineCounts {
  std::size_t lf = 0;
  std::size_t cr = 0;
  std::size_t equals = 0;
  std::size_t hint() const { return std::min(std::max(lf, cr) + 1, equals); }
};
LineCounts lineCountsOf(std::string_view bytes) {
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
  return {lf, cr, equals};
}
std::size_t settingCountHint(std::string_view bytes) { return lineCountsOf(bytes).hint(); }

// The line breaks of the bytes in turn. The next CR and the next LF are each searched for once and
// kept until passed, so that bytes that end their lines with only one of them are still scanned once.
class LineBreaks {
 public:
  // The breaks at or after `from`.
  explicit LineBreaks(std::string_view bytes, std::size_t from = 0)
      : bytes_(bytes), lf_(find('\n', from)), cr_(find('\r', from)) {}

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
enum class LineKind { kNothing, kComment, kSetting, kUnrecognized };
struct Line {
  LineKind kind = LineKind::kNothing;
  TextView first;   // the key of a setting, or the trimmed unrecognized line
  TextView second;  // the value of a setting
};

// What the reader makes of a line already decoded: blank or a comment, a setting, or unrecognized.
Line lineOfText(TextView text) {
  const TextView content = trimmed(text);
  if (content.empty()) return {};
  if (content.front() == u'#') return {LineKind::kComment, {}, {}};
  const std::size_t equals = content.find(u'=');
  if (equals == TextView::npos) return {LineKind::kUnrecognized, content, {}};
  return {LineKind::kSetting, trimmed(content.substr(0, equals)), trimmed(content.substr(equals + 1))};
}

// Reads the line in `bytes`, which holds no CR or LF, of an encoding that keeps each ASCII byte a
// character of its own and has no other byte sequence that decodes to ASCII (UTF-8 and Mac OS Roman).
// Blank lines, comments and `=` are then found in the bytes, and only keys and values are decoded, into
// the loader's room. `decode(bytes, out)` writes the code units of `bytes` at `out` and returns their
// end.
template <typename Loader, typename Decode>
Line readLine(std::string_view bytes, Loader& loader, const Decode& decode) {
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
  if (content.front() == '#') return {LineKind::kComment, {}, {}};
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

// A hint for the room the store should make for a text decoded whole, as settingCountHint for bytes.
std::size_t settingCountHint(TextView text) {
  std::size_t lf = 0;
  std::size_t cr = 0;
  std::size_t equals = 0;
  for (const char16_t unit : text) {
    lf += unit == u'\n';
    cr += unit == u'\r';
    equals += unit == u'=';
  }
  return std::min(std::max(lf, cr) + 1, equals);
}

// The line breaks of a text decoded whole, in turn, as LineBreaks finds them in bytes.
class TextLineBreaks {
 public:
  explicit TextLineBreaks(TextView text) : text_(text) {}
  std::size_t next(std::size_t from) const {
    return std::min(text_.find_first_of(u"\r\n", from), text_.size());
  }

 private:
  TextView text_;
};

// Reads the lines of a text of `size` bytes or units, from the first to the last: `breaks.next(start)`
// gives where the line that begins at `start` ends, `readOne(start, end)` what that line is. `read` is
// the result of a read to its end.
template <typename Breaks, typename ReadOne>
VMXReadResult readLines(std::size_t size, Breaks& breaks, const ReadOne& readOne,
                        KeyValueStore::BulkLoader& loader, const UnrecognizedLineQuestion& ignoreLine,
                        const ReadProgress& progress, const VMXReadResult& read) {
  VMXReadResult cancelled = read;
  cancelled.outcome = VMXReadResult::kCancelled;
  VMXReadResult counted = read;
  std::size_t start = 0;
  // Progress is told at line starts, once the next interval is passed; none is told without a listener.
  std::size_t nextReport = progress ? 0 : size + 1;
  for (;;) {
    if (start >= nextReport) {
      if (!progress(start, size)) {
        loader.commit();  // a stopped read keeps the settings of the lines before, as a cancelled one
        return cancelled;
      }
      nextReport = start + kProgressInterval;
    }
    const std::size_t lineBreak = breaks.next(start);
    const Line line = readOne(start, lineBreak);
    if (line.kind == LineKind::kSetting) {
      loader.add(line.first, line.second);
      ++counted.overriddenLines;  // every setting for now; those that stand are taken off at the end
    } else if (line.kind == LineKind::kComment) {
      ++counted.commentLines;
    } else if (line.kind == LineKind::kUnrecognized) {
      loader.commit();  // a cancelled read keeps the settings of the lines before this one
      if (!ignoreLine(line.first)) return cancelled;
      ++counted.ignoredLines;
    }
    if (lineBreak == size) break;
    start = lineBreak + 1;
  }
  loader.commit();
  if (progress && !progress(size, size)) return cancelled;
  return counted;
}

// Where the first line that begins at or after `at` begins (a line begins at 0 and after every CR
// and LF); nothing when none does. Searched from `from`, where a look before this one stopped, so that
// positions asked in increasing order pass each byte once.
std::optional<std::size_t> lineStartFrom(std::string_view bytes, std::size_t at, std::size_t& from) {
  if (at == 0) return 0;
  std::size_t i = std::max(at - 1, from);
  while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r') ++i;
  from = i;
  if (i >= bytes.size()) return std::nullopt;
  return i + 1;
}

// The end of the run of CR and LF bytes, each an empty line, that begins at `at`, before `end`.
std::size_t pastLineBreaks(std::string_view bytes, std::size_t at, std::size_t end) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
#if defined(__SSE2__)
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i crs = _mm_set1_epi8('\r');
  while (end - at >= 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const int breaks =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(sixteen, lfs), _mm_cmpeq_epi8(sixteen, crs)));
    if (breaks != 0xFFFF) return at + static_cast<std::size_t>(__builtin_ctz(~breaks & 0xFFFF));
    at += 16;
  }
#endif
  while (at < end && (p[at] == '\n' || p[at] == '\r')) ++at;
  return at;
}

// A part of the lines of the bytes, read apart from the others (on a thread of the crew), then added
// to the store in the order of the parts. Its first line begins at `begin`; its last ends at the
// line break at `end` - 1, or, for the last part, at the end of the bytes.
struct LinePart {
  // A line that is neither blank, a comment nor a setting, asked about when the settings before it
  // are in the store: its bytes, and the settings of the part before it.
  struct Unrecognized {
    std::size_t settingsBefore;
    std::size_t begin;
    std::size_t end;
  };
  std::size_t begin = 0;
  std::size_t end = 0;
  bool last = false;
  bool reportsProgress = false;  // progress is told before its first line, as at any line start
  std::optional<KeyValueStore::LoadPart> settings;
  std::vector<Unrecognized> unrecognized;
  std::size_t commentLines = 0;
};

// How the lines of a file are cut into parts: the first part's size, each next part twice the last's
// up to `bytes`, the size of the rest. The store takes the parts in order, so that a small first part
// has it begin soon, while the threads read the larger ones after it.
struct PartSizes {
  std::size_t first = 0;
  std::size_t bytes = 0;
};

// The parts of `bytes`: one ending at the first line break past each part's size as `sizes` gives it
// and at each line start where progress is told (every kProgressInterval bytes, as readLines tells
// it), so that progress is told between parts; none ends inside a line.
std::vector<LinePart> linePartsOf(std::string_view bytes, PartSizes sizes, bool tellsProgress) {
  std::vector<std::pair<std::size_t, bool>> starts{{0, tellsProgress}};
  std::size_t from = 0;
  if (tellsProgress) {
    for (std::optional<std::size_t> report = 0;
         (report = lineStartFrom(bytes, *report + kProgressInterval, from));)
      starts.emplace_back(*report, true);
  }
  from = 0;
  for (std::size_t size = sizes.first, at = size; at < bytes.size();
       size = std::min(2 * size, sizes.bytes), at += size) {
    const std::optional<std::size_t> start = lineStartFrom(bytes, at, from);
    if (!start) break;
    starts.emplace_back(*start, false);
    at = std::max(at, *start);
  }
  std::sort(starts.begin(), starts.end());
  std::vector<LinePart> parts;
  for (const auto& [start, reports] : starts) {
    if (!parts.empty() && parts.back().begin == start) {
      parts.back().reportsProgress = parts.back().reportsProgress || reports;
      continue;
    }
    if (!parts.empty()) parts.back().end = start;
    parts.emplace_back();
    parts.back().begin = start;
    parts.back().reportsProgress = reports;
  }
  parts.back().end = bytes.size();
  parts.back().last = true;
  return parts;
}

// Reads the lines of `part` into its settings, as readLines reads them, without the store: blank
// lines and comments counted, settings decoded and hashed, unrecognized lines noted.
template <typename Decode>
void readPart(std::string_view bytes, LinePart& part, std::size_t settingsHint, const Decode& decode) {
  // A line takes at most a unit for each of its bytes.
  KeyValueStore::LoadPart& settings = part.settings.emplace(part.end - part.begin);
  settings.reserve(settingsHint);
  const std::string_view within = bytes.substr(0, part.end);
  LineBreaks breaks(within, part.begin);
  std::size_t start = part.begin;
  for (;;) {
    // Runs of empty lines, which CR LF makes too, are passed over many bytes at a time.
    start = pastLineBreaks(within, start, part.end);
    if (start == part.end && !part.last) break;
    const std::size_t lineBreak = breaks.next(start);
    const Line line = readLine(within.substr(start, lineBreak - start), settings, decode);
    if (line.kind == LineKind::kSetting)
      settings.add(line.first, line.second);
    else if (line.kind == LineKind::kComment)
      ++part.commentLines;
    else if (line.kind == LineKind::kUnrecognized)
      part.unrecognized.push_back({settings.count(), start, lineBreak});
    if (lineBreak == within.size()) break;
    start = lineBreak + 1;
  }
  settings.fitBlock();
}

// How many parts of a read may be begun, from the one the store waits for on: each thread of the crew
// one, and a few done and waiting, so that a thread held up by another program does not hold up the
// store. A part's settings wait beside the store until it takes them; without a bound the threads,
// faster than the store, would read every part of the file while it takes the first ones.
std::size_t partsAhead(std::size_t threads) {
  const std::size_t bound = readDivision().partsAhead;
  return bound ? bound : threads + 2;
}

// readLines for bytes read line by line: the same store, questions, progress and counts, the lines
// read in parts on the threads of `crew` (when given) and added to the store in order.
template <typename Decode>
VMXReadResult readLinesInParts(std::string_view bytes, const Decode& decode, KeyValueStore& store,
                               WorkCrew* crew, PartSizes partSizes, std::size_t helpers,
                               const UnrecognizedLineQuestion& ignoreLine, const ReadProgress& progress,
                               const VMXReadResult& read) {
  VMXReadResult cancelled = read;
  cancelled.outcome = VMXReadResult::kCancelled;
  VMXReadResult counted = read;
  std::vector<LinePart> parts = linePartsOf(bytes, partSizes, static_cast<bool>(progress));
  if (parts.size() < 2) crew = nullptr;
  // The room the store makes, counted in the parts at once.
  std::vector<LineCounts> counts(parts.size());
  const auto countOne = [&](std::size_t i) {
    counts[i] = lineCountsOf(bytes.substr(parts[i].begin, parts[i].end - parts[i].begin));
  };
  if (crew) {
    crew->run(parts.size(), countOne);
  } else {
    for (std::size_t i = 0; i < parts.size(); ++i) countOne(i);
  }
  LineCounts whole;
  for (const LineCounts& part : counts) {
    whole.lf += part.lf;
    whole.cr += part.cr;
    whole.equals += part.equals;
  }
  // The parts on fewer threads than the passes over the bytes, as the store, filled on this one, takes
  // them no faster.
  if (crew) crew->ready(0, helpers);
  KeyValueStore::BulkLoader loader(store, whole.hint(), 0);
  // The parts are read on the crew's threads while the store takes those done, in order. Whatever
  // ends this, the threads are done with the parts before they go.
  const std::function<void(std::size_t)> readOne = [&](std::size_t i) {
    readPart(bytes, parts[i], counts[i].hint(), decode);
  };
  struct Stop {
    WorkCrew* crew;
    ~Stop() {
      if (crew) crew->stop();
    }
  } stop{crew};
  if (crew) crew->start(parts.size(), readOne, partsAhead(crew->size()));
  Text line;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    LinePart& part = parts[i];
    if (crew)
      crew->finish(i);
    else
      readOne(i);
    if (part.reportsProgress && !progress(part.begin, bytes.size())) {
      loader.commit();  // a stopped read keeps the settings of the lines before, as a cancelled one
      return cancelled;
    }
    KeyValueStore::LoadPart& partSettings = *part.settings;
    std::size_t added = 0;
    for (const LinePart::Unrecognized& unrecognized : part.unrecognized) {
      loader.addPart(partSettings, added, unrecognized.settingsBefore);  // kept by a cancelled read
      added = unrecognized.settingsBefore;
      const std::string_view lineBytes =
          bytes.substr(unrecognized.begin, unrecognized.end - unrecognized.begin);
      line.resize(lineBytes.size());
      line.resize(static_cast<std::size_t>(decode(lineBytes, line.data()) - line.data()));
      if (!ignoreLine(lineOfText(line).first)) return cancelled;
      ++counted.ignoredLines;
    }
    loader.addPart(partSettings, added, partSettings.count());
    counted.commentLines += part.commentLines;
    counted.overriddenLines += partSettings.count();  // those that stand are taken off at the end
    part.settings.reset();                            // its block is the store's once a setting lies in it
  }
  loader.commit();
  if (progress && !progress(bytes.size(), bytes.size())) return cancelled;
  return counted;
}

// How a read of `size` bytes divides its lines: the sizes of its parts, the helpers of the shared
// crew beside the reading thread that read them, and those that look at its bytes first, a pass that
// waits on no store and gains from every core; none for a file too small to gain.
struct ReadShare {
  PartSizes partSizes;
  std::size_t helpers = 0;
  std::size_t surveyHelpers = 0;
};
ReadShare readShareOf(std::size_t size) {
  const ReadDivision division = readDivision();
  // Below this a file is read on one thread: waking the others would cost more than its lines.
  constexpr std::size_t kSmallestDivided = 256 << 10;
  constexpr std::size_t kSmallestPart = 64 << 10;
  // The first part, which the store waits for alone.
  constexpr std::size_t kFirstPart = 16 << 10;
  // Past eight threads the store, filled on one, is what a read waits for, and a thread held up by
  // another program holds up the parts after its own.
  constexpr std::size_t kMostThreads = 8;
  constexpr std::size_t kMostSurveyThreads = 16;
  const std::size_t threads = division.threads ? division.threads : std::min(usableCores(), kMostThreads);
  const std::size_t partBytes = division.partBytes ? division.partBytes : size + 1;
  ReadShare share{{partBytes, partBytes}, 0, 0};
  if (threads < 2 || (!division.partBytes && size < kSmallestDivided)) return share;
  if (!division.partBytes) {
    // About four parts a thread, so that a thread that started late or was held up still has a share.
    share.partSizes.bytes = std::max(kSmallestPart, size / (threads * 4) + 1);
    share.partSizes.first = std::min(kFirstPart, share.partSizes.bytes);
  }
  const std::size_t parts = size / share.partSizes.bytes + 1;
  share.helpers = std::min(threads, parts) - 1;
  const std::size_t surveyThreads =
      division.threads ? division.threads : std::min(usableCores(), kMostSurveyThreads);
  share.surveyHelpers = std::max(share.helpers, surveyThreads - 1);
  return share;
}

// How readAll takes the bytes: as a file's, which say what they are in; as text already decoded
// (valid UTF-8), whatever it declares; or in the set the user chose.
struct Reading {
  enum { kFile, kText, kChosen } as = kFile;
  const EncodingChoice* choice = nullptr;
};

// readVMXData, but for running out of memory, which leaves this by std::bad_alloc.
VMXReadResult readAll(std::string_view data, KeyValueStore& store, const UnrecognizedLineQuestion& ignoreLine,
                      const ReadProgress& progress, std::size_t lengthLimit, Reading reading) {
  const ReadShare share = readShareOf(data.size());
  // None while other work holds the crew: the read then keeps to its thread.
  const SharedCrew sharedCrew(share.surveyHelpers);
  WorkCrew* const crew = sharedCrew.get();
  const PartSizes partSizes = share.partSizes;
  std::optional<VMXDecoding> source;
  std::optional<BytePlace> undecodableAt;
  if (reading.as == Reading::kFile) {
    source = chooseDecoding(data, crew);
  } else if (reading.as == Reading::kChosen) {
    source = chosenDecoding(data, *reading.choice, &undecodableAt);
  } else if (const std::optional<std::size_t> length = utf8DecodedLength(data)) {
    source = decodingAsUTF8(data, *length);
  }
  if (!source) {
    VMXReadResult notDecodable(VMXReadResult::kNotDecodable);
    notDecodable.undecodableAt = undecodableAt;
    return notDecodable;
  }
  if (source->length >= lengthLimit) return {VMXReadResult::kTooBig};
  // Escapes decode to nothing: such a file is too big by its size alone, as a file is refused unread.
  if (source->charset && source->charset->hasEscapes() && data.size() > largestVMXDataSize(lengthLimit))
    return {VMXReadResult::kTooBig};
  VMXReadResult read(VMXReadResult::kRead, source->encoding, source->unfollowed, source->unfollowedReason,
                     source->replaced, source->otherAsUTF8);
  read.chosen = reading.as == Reading::kChosen;
  read.undecodableAt = source->undecodableAt;
  if (source->length == 0) return read;
  // The header of this editor's own saves, the file's first line, is written again by the next. (In
  // the sets read line by line, ASCII is itself.)
  bool ownHeader = source->bytes.starts_with(kHeaderStart);
  const auto uncountingHeader = [&ownHeader, &store](VMXReadResult result) {
    if (result.outcome != VMXReadResult::kRead) return result;
    if (ownHeader) --result.commentLines;
    result.overriddenLines -= std::min(result.overriddenLines, store.count());
    return result;
  };

  if (source->kind == VMXDecoding::kWhole) {
    // A CR or LF byte may be part of a longer sequence here: the lines are found in the whole text.
    Text text;
    text.reserve(source->length);
    source->charset->appendDecoded(source->bytes, text);
    ownHeader = text.starts_with(fromUTF8(kHeaderStart));
    KeyValueStore::BulkLoader loader(store, settingCountHint(text), text.size());
    TextLineBreaks breaks(text);
    const auto readOne = [&text](std::size_t start, std::size_t end) {
      return lineOfText(TextView(text).substr(start, end - start));  // the loader copies key and value
    };
    return uncountingHeader(readLines(text.size(), breaks, readOne, loader, ignoreLine, progress, read));
  }

  const std::string_view bytes = source->bytes;
  if (source->kind == VMXDecoding::kByTable) {
    const auto decode = [table = source->table](std::string_view in, char16_t* out) {
      return decodeMacRoman(in, table, out);
    };
    return uncountingHeader(
        readLinesInParts(bytes, decode, store, crew, partSizes, share.helpers, ignoreLine, progress, read));
  }
  if (source->kind == VMXDecoding::kUTF8) {
    const auto decode = [](std::string_view in, char16_t* out) { return decodeUTF8(in, out); };
    return uncountingHeader(
        readLinesInParts(bytes, decode, store, crew, partSizes, share.helpers, ignoreLine, progress, read));
  }
  // Every line's decoded text fits a block for the whole text.
  KeyValueStore::BulkLoader loader(store, settingCountHint(bytes), source->length);
  Text decodedLine;  // for a set the file names, whose converter decodes into a text of its own
  const auto readOne = [&](std::size_t start, std::size_t end) -> Line {
    decodedLine.clear();
    source->charset->appendDecoded(bytes.substr(start, end - start), decodedLine);
    return lineOfText(decodedLine);  // the loader copies a setting's key and value into its block
  };
  LineBreaks breaks(bytes);
  return uncountingHeader(readLines(bytes.size(), breaks, readOne, loader, ignoreLine, progress, read));
}

}  // namespace

ReadDivision& readDivision() {
  static ReadDivision division;
  return division;
}

VMXReadResult readVMXData(std::string_view data, KeyValueStore& store,
                          const UnrecognizedLineQuestion& ignoreLine, std::size_t lengthLimit) {
  return readVMXData(data, store, ignoreLine, ReadProgress(), lengthLimit);
}

VMXReadResult readVMXData(std::string_view data, KeyValueStore& store,
                          const UnrecognizedLineQuestion& ignoreLine, const ReadProgress& progress,
                          std::size_t lengthLimit) {
  try {
    return readAll(data, store, ignoreLine, progress, lengthLimit, Reading{});
  } catch (const std::bad_alloc&) {
    // What this read took of memory on its way is freed by now, but for what went into the store.
    return {VMXReadResult::kOutOfMemory};
  }
}

VMXReadResult readVMXData(std::string_view data, KeyValueStore& store,
                          const UnrecognizedLineQuestion& ignoreLine, const ReadProgress& progress,
                          const EncodingChoice& choice) {
  try {
    return readAll(data, store, ignoreLine, progress, kTextLengthLimit, {Reading::kChosen, &choice});
  } catch (const std::bad_alloc&) {
    return {VMXReadResult::kOutOfMemory};
  }
}

VMXReadResult readVMXText(TextView text, KeyValueStore& store, const UnrecognizedLineQuestion& ignoreLine) {
  // Read as UTF-8, whatever a `.encoding` line in it says; a lone surrogate, which no file can hold,
  // becomes U+FFFD as a save would write it.
  try {
    return readAll(toUTF8(text), store, ignoreLine, ReadProgress(), kTextLengthLimit, {Reading::kText});
  } catch (const std::bad_alloc&) {
    return {VMXReadResult::kOutOfMemory};
  }
}

std::string vmxData(const KeyValueStore& store) { return vmxData(store, WriteProgress()); }

namespace {

// Below this many entries the text is written by the calling thread alone: waking others costs more.
constexpr std::size_t kParallelWriteEntries = 1 << 14;
// The entries of one piece of a text written by several threads: enough that a piece costs far more
// than taking it, few enough that the pieces share out evenly.
constexpr std::size_t kEntriesPerPiece = 4096;

// vmxData by the calling thread alone: the exact size first, from the entries in memory order, so that
// the text is written into one buffer, once.
std::string vmxDataInOneThread(const KeyValueStore& store, const WriteProgress& progress) {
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

// vmxData by several threads: the sorted order cut into pieces of kEntriesPerPiece positions, each
// piece sized, then each written in place behind the pieces before it. The progress told is the same
// as vmxDataInOneThread's, at the same line ends, each once the text up to it is written, and always
// by the calling thread.
std::string vmxDataInPieces(const KeyValueStore& store, const WriteProgress& progress) {
  const std::size_t n = store.count();
  const std::size_t pieces = (n + kEntriesPerPiece - 1) / kEntriesPerPiece;
  const auto firstOf = [n, pieces](std::size_t piece) {
    return n / pieces * piece + std::min(piece, n % pieces);
  };
  // Everything that takes memory first: the ends of the pieces, the marks of those written, the text.
  std::vector<std::size_t> ends(pieces);
  std::unique_ptr<std::atomic<bool>[]> written(new std::atomic<bool>[pieces]);
  const auto sizePiece = [&](std::size_t piece) {
    std::size_t size = 0;
    store.forEachInOrder(firstOf(piece), firstOf(piece + 1),
                         [&size](TextView key, TextView value) { size += vmxLineLength(key, value); });
    ends[piece] = size;
    written[piece].store(false, std::memory_order_relaxed);
  };
  runTasks(pieces, sizePiece);
  std::size_t size = kHeader.size();
  for (std::size_t& end : ends) end = size += end;
  const auto startOf = [&ends](std::size_t piece) { return piece == 0 ? kHeader.size() : ends[piece - 1]; };

  // The points where vmxDataInOneThread tells progress: the end of the first line at or past each
  // interval after the last point, found by walking the lines of the piece that holds it.
  struct Point {
    std::size_t done;
    std::size_t piece;
  };
  std::vector<Point> points;
  if (progress) {
    std::size_t piece = 0;
    for (std::size_t next = kProgressInterval; next < size;) {
      while (ends[piece] < next) ++piece;
      std::size_t done = startOf(piece);
      store.forEachInOrder(firstOf(piece), firstOf(piece + 1), [&](TextView key, TextView value) {
        if (done < next) done += vmxLineLength(key, value);
      });
      if (done >= size) break;
      points.push_back({done, piece});
      next = done + kProgressInterval;
    }
  }

  std::string out;
  out.reserve(size);
  adviseLargePages(out.data(), size);
  out.resize(size);
  char* const text = out.data();
  std::memcpy(text, kHeader.data(), kHeader.size());
  if (progress) progress(0, size);
  const std::thread::id caller = std::this_thread::get_id();
  std::size_t writtenBefore = 0;  // the pieces known to be written, all those before this one
  std::size_t told = 0;           // the points told
  const auto tellProgress = [&] {
    while (writtenBefore < pieces && written[writtenBefore].load(std::memory_order_acquire)) ++writtenBefore;
    for (; told < points.size() && points[told].piece < writtenBefore; ++told)
      progress(points[told].done, size);
  };
  const auto writePiece = [&](std::size_t piece) {
    char* dst = text + startOf(piece);
    store.forEachInOrder(firstOf(piece), firstOf(piece + 1),
                         [&dst](TextView key, TextView value) { dst = writeVMXLine(key, value, dst); });
    written[piece].store(true, std::memory_order_release);
    if (progress && std::this_thread::get_id() == caller) tellProgress();
  };
  runTasks(pieces, writePiece);
  if (progress) {
    tellProgress();
    progress(size, size);
  }
  return out;
}

}  // namespace

std::string vmxData(const KeyValueStore& store, const WriteProgress& progress) {
  store.sortOrder();
  if (store.count() < kParallelWriteEntries || parallelWorkers() == 1)
    return vmxDataInOneThread(store, progress);
  return vmxDataInPieces(store, progress);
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

std::string vmxLinesOfPositions(const KeyValueStore& store,
                                const std::vector<std::pair<EntryIndex, EntryIndex>>& runs) {
  const auto forEachEntry = [&](auto visit) {
    for (const auto& [first, last] : runs)
      if (first >= 0 && last >= first)
        store.forEachInOrder(static_cast<std::size_t>(first), static_cast<std::size_t>(last) + 1, visit);
  };
  std::size_t size = 0;
  forEachEntry([&size](TextView key, TextView value) { size += vmxLineLength(key, value); });
  std::string out(size, '\0');
  char* dst = out.data();
  forEachEntry([&dst](TextView key, TextView value) { dst = writeVMXLine(key, value, dst); });
  return out;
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
