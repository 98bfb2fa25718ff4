#include "platform/foundation/charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <climits>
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

std::optional<std::size_t> Charset::decodePiece(std::string_view piece, char16_t* out, std::size_t capacity) {
  if (piece.size() > INT32_MAX || capacity > INT32_MAX) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetToUnicode(converter_);
  const int32_t units = ucnv_toUChars(converter_, out, static_cast<int32_t>(capacity), piece.data(),
                                      static_cast<int32_t>(piece.size()), &status);
  // Measuring, with no room given, is reported as an overflow.
  if (status == U_BUFFER_OVERFLOW_ERROR && capacity == 0) status = U_ZERO_ERROR;
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
  return static_cast<std::size_t>(units);
}

std::optional<std::size_t> Charset::decodedLength(std::string_view bytes) {
  // CR and LF are single bytes of their own in these sets, one unit each; between them, each piece
  // is measured on its own.
  std::size_t length = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find_first_of("\r\n", start);
    const std::optional<std::size_t> units = decodePiece(bytes.substr(start, end - start), nullptr, 0);
    if (!units) return std::nullopt;
    length += *units;
    if (end == std::string_view::npos) return length;
    ++length;
    start = end + 1;
  }
}

void Charset::appendDecoded(std::string_view bytes, Text& out) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find_first_of("\r\n", start);
    const std::string_view piece = bytes.substr(start, end - start);
    // A byte gives at most two units (a character past U+FFFF), and ICU ends the text with a NUL.
    const std::size_t at = out.size();
    const std::size_t room = piece.size() * 2 + 1;
    out.resize(at + room);
    out.resize(at + decodePiece(piece, out.data() + at, room).value_or(0));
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
