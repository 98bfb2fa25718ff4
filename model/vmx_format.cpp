#include "model/vmx_format.h"

#include <array>
#include <optional>
#include <utility>

namespace trellwick {

namespace {

const Text kHeader = u"# Edited with Trellwick 0.2007.07.04\n\n";
constexpr std::string_view kUTF8ByteOrderMark = "\xEF\xBB\xBF";

// The bytes of the file as one of the two encodings the editor reads; each line is decoded on its own,
// so the whole text never has to exist at once. CR and LF are single bytes in both encodings and never
// part of a longer UTF-8 sequence, so lines can be found in the bytes.
struct DecodedSource {
  std::string_view bytes;
  const char16_t* macRoman = nullptr;  // null: UTF-8
  std::size_t length = 0;              // in UTF-16 code units

  void decodeLine(std::string_view line, Text& out) const {
    out.clear();
    if (macRoman)
      appendDecodedMacRoman(line, macRoman, out);
    else
      appendDecodedUTF8(line, out);
  }
};

std::optional<DecodedSource> decode(std::string_view data, const char16_t* macRoman) {
  if (const auto length = utf8DecodedLength(data)) {
    // A byte order mark that the user's editor wrote is no part of the first key.
    if (data.starts_with(kUTF8ByteOrderMark)) return DecodedSource{data.substr(3), nullptr, *length - 1};
    return DecodedSource{data, nullptr, *length};
  }
  if (macRoman) return DecodedSource{data, macRoman, data.size()};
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
  if (!source) return {VMXReadResult::kNotDecodable};
  if (source->length >= lengthLimit) return {VMXReadResult::kTooBig};
  if (source->length == 0) return {VMXReadResult::kRead};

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
        if (!ignoreLine(content)) return {VMXReadResult::kCancelled, number};
      } else {
        pending.add(Text(trimmed(content.substr(0, equals))), Text(trimmed(content.substr(equals + 1))));
      }
    }
    if (last) break;
    start = lineBreak + 1;
  }
  pending.setAll();
  return {VMXReadResult::kRead};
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
