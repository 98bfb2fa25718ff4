#include "model/vmx_format.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "platform/foundation/charset.h"

namespace trellwick {

namespace {

const Text kHeader = u"# Edited with Trellwick 0.2007.07.04\n\n";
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

  void decodeLine(std::string_view line, Text& out) const {
    out.clear();
    if (charset)
      charset->appendDecoded(line, out);
    else if (macRoman)
      appendDecodedMacRoman(line, macRoman, out);
    else
      appendDecodedUTF8(line, out);
  }
};

// `text` without the ASCII members of the trimming set at its ends: all that can be told of white
// space in bytes whose encoding is not known yet.
std::string_view trimmedASCII(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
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

// The position of the first CR or LF at or after `from`, or npos.
std::size_t nextLineBreak(std::string_view bytes, std::size_t from) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  for (const char* p = begin + from; p < end; ++p)
    if (*p == '\n' || *p == '\r') return static_cast<std::size_t>(p - begin);
  return std::string_view::npos;
}

// Settings wait a few lines before they go into the store, so that the store can fetch each one's
// table slot from memory meanwhile; they still go in one by one, in the order of their lines.
class PendingSettings {
 public:
  explicit PendingSettings(KeyValueStore& store) : store_(store) {}

  void add(Text key, Text value) {
    store_.prefetch(key);
    if (size_ == kDepth) setOldest();
    ring_[(head_ + size_) % kDepth] = {std::move(key), std::move(value)};
    ++size_;
  }

  void setAll() {
    while (size_ != 0) setOldest();
  }

 private:
  static constexpr std::size_t kDepth = 8;

  void setOldest() {
    auto& [key, value] = ring_[head_];
    store_.setObject(std::move(value), std::move(key));
    head_ = (head_ + 1) % kDepth;
    --size_;
  }

  KeyValueStore& store_;
  std::array<std::pair<Text, Text>, kDepth> ring_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace

VMXReadResult readVMXData(std::string_view data, KeyValueStore& store,
                          const UnrecognizedLineQuestion& ignoreLine, std::size_t lengthLimit,
                          const char16_t* macRoman) {
  const std::optional<DecodedSource> source = decode(data, macRoman);
  if (!source) return {VMXReadResult::kNotDecodable, 0, {}};
  if (source->length >= lengthLimit) return {VMXReadResult::kTooBig, 0, {}};
  if (source->length == 0) return {VMXReadResult::kRead, 0, source->encoding};

  PendingSettings pending(store);
  const std::string_view bytes = source->bytes;
  Text line;
  std::size_t start = 0;
  for (std::size_t number = 1;; ++number) {
    const std::size_t lineBreak = nextLineBreak(bytes, start);
    const bool last = lineBreak == std::string_view::npos;
    source->decodeLine(bytes.substr(start, last ? std::string_view::npos : lineBreak - start), line);

    const TextView content = trimmed(line);
    if (!content.empty() && content.front() != u'#') {
      const std::size_t equals = content.find(u'=');
      if (equals == TextView::npos) {
        pending.setAll();  // a cancelled read keeps the settings of the lines before this one
        if (!ignoreLine(content)) return {VMXReadResult::kCancelled, number, source->encoding};
      } else {
        pending.add(Text(trimmed(content.substr(0, equals))), Text(trimmed(content.substr(equals + 1))));
      }
    }
    if (last) break;
    start = lineBreak + 1;
  }
  pending.setAll();
  return {VMXReadResult::kRead, 0, source->encoding};
}

std::string vmxData(const KeyValueStore& store) {
  std::string out;
  appendUTF8(kHeader, out);
  // Each position of the sorted order in turn, its key and the value stored under it.
  store.forEachInOrder([&out](const Text& key, const Text& value) {
    appendUTF8(key, out);
    out += " = ";
    appendUTF8(value, out);
    out += '\n';
  });
  return out;
}

bool misstatesItsEncoding(const KeyValueStore& store) {
  const Text* declared = store.objectForKey(kEncodingKey);
  if (!declared) return false;
  TextView name = *declared;
  if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') name = name.substr(1, name.size() - 2);
  if (namesUTF8(toUTF8(name))) return false;
  bool outsideASCII = false;
  store.forEachInOrder([&](const Text& key, const Text& value) {
    outsideASCII = outsideASCII || !isASCII(key) || !isASCII(value);
  });
  return outsideASCII;
}

bool keyBreaksLine(TextView key) {
  if (key.find_first_of(u"=\r\n") != TextView::npos) return true;
  const TextView content = trimmed(key);
  return !content.empty() && content.front() == u'#';
}

bool valueBreaksLine(TextView value) { return value.find_first_of(u"\r\n") != TextView::npos; }

std::optional<char16_t> trimmedEnd(TextView text) {
  if (!text.empty() && isWhitespaceOrNewline(text.front())) return text.front();
  if (!text.empty() && isWhitespaceOrNewline(text.back())) return text.back();
  return std::nullopt;
}

}  // namespace trellwick
