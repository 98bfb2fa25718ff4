#include "platform/foundation/charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <string>

namespace trellwick {
namespace {

UConverter* openConverter(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(std::string(name).c_str(), &status);
  if (U_FAILURE(status)) return nullptr;
  // Stop at the first byte sequence the set does not define, instead of putting U+FFFD in its place.
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) {
    ucnv_close(converter);
    return nullptr;
  }
  return converter;
}

// Sets of one or several bytes a character read without a state; not those whose bytes change meaning
// after an escape or a shift byte, nor the Unicode forms of more than one byte a unit.
bool isStateless(UConverter* converter) {
  switch (ucnv_getType(converter)) {
    case UCNV_SBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_US_ASCII:
      return true;
    default:
      return false;
  }
}

// Every byte that the reader looks for in the bytes themselves, or that the format gives a meaning (the
// printable ones, tab and the line breaks), stands for the same character. Some sets move a few
// control codes about (0x1A, 0x1C and 0x7F in one of Japan's), which no setting needs.
bool keepsASCII(UConverter* converter) {
  for (int byte = 0x09; byte < 0x7F; ++byte) {
    if (byte > 0x0D && byte < 0x20) continue;
    const char in = static_cast<char>(byte);
    UChar out[2];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    const int32_t units = ucnv_toUChars(converter, out, 2, &in, 1, &status);
    if (U_FAILURE(status) || units != 1 || out[0] != byte) return false;
  }
  ucnv_resetToUnicode(converter);
  return true;
}

}  // namespace

std::unique_ptr<Charset> Charset::open(std::string_view name) {
  UConverter* converter = openConverter(name);
  if (!converter) return nullptr;
  if (!isStateless(converter) || !keepsASCII(converter)) {
    ucnv_close(converter);
    return nullptr;
  }
  return std::unique_ptr<Charset>(new Charset(converter));
}

Charset::~Charset() { ucnv_close(converter_); }

template <typename Take>
bool Charset::decodePiece(std::string_view piece, const Take& take) {
  // ICU's converter takes at most 2^31 - 1 bytes and 2^30 - 1 units of room in one call, which a line
  // of a large file may pass: the piece goes in steps, the converter keeping a sequence cut by a step
  // until the next, and only the last step ends the piece.
  constexpr std::size_t kLargestStep = std::size_t(1) << 30;
  constexpr std::size_t kBufferUnits = 1024;
  UChar buffer[kBufferUnits];
  ucnv_resetToUnicode(converter_);
  if (piece.empty()) return true;
  const char* source = piece.data();
  const char* const end = piece.data() + piece.size();
  for (;;) {
    const char* const stepEnd =
        source + std::min<std::size_t>(static_cast<std::size_t>(end - source), kLargestStep);
    const bool last = stepEnd == end;
    UChar* target = buffer;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter_, &target, buffer + kBufferUnits, &source, stepEnd, nullptr, last, &status);
    take(buffer, static_cast<std::size_t>(target - buffer));
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;  // the buffer is full; the step goes on from `source`
    if (U_FAILURE(status)) return false;
    if (last) return true;
  }
}

std::optional<std::size_t> Charset::decodedLength(std::string_view bytes) {
  // CR and LF are single bytes of their own in these sets, one unit each; between them, each piece
  // is measured on its own.
  std::size_t length = 0;
  const auto count = [&length](const UChar*, std::size_t units) { length += units; };
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find_first_of("\r\n", start);
    if (!decodePiece(bytes.substr(start, end - start), count)) return std::nullopt;
    if (end == std::string_view::npos) return length;
    ++length;
    start = end + 1;
  }
}

void Charset::appendDecoded(std::string_view bytes, Text& out) {
  const auto append = [&out](const UChar* units, std::size_t count) { out.append(units, count); };
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find_first_of("\r\n", start);
    decodePiece(bytes.substr(start, end - start), append);
    if (end == std::string_view::npos) return;
    out.push_back(static_cast<char16_t>(bytes[end]));
    start = end + 1;
  }
}

bool namesUTF8(std::string_view name) {
  UConverter* converter = openConverter(name);
  if (!converter) return false;
  const bool utf8 = ucnv_getType(converter) == UCNV_UTF8;
  ucnv_close(converter);
  return utf8;
}

}  // namespace trellwick
