#pragma once

// Which character set a vmx file's bytes are read in (their byte order mark, whether they are UTF-8,
// and the sets their `.encoding` settings name), and which of those settings a save, which writes
// UTF-8, must set to "UTF-8" so that the file says what its bytes are.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/key_value_store.h"
#include "model/vmx_format.h"
#include "platform/foundation/charset.h"
#include "platform/foundation/text.h"

namespace trellwick {

class WorkCrew;

// Whether `key` is the setting that names the character set of the file: `.encoding` in any letter
// case, as the machine's own reader takes keys.
bool isEncodingKey(TextView key);
bool isEncodingKey(std::string_view key);

// The values of the file's `.encoding` settings, without a pair of quotation marks around them, in
// the order of their lines, found in the bytes themselves as ASCII text (every set a file may name
// in its bytes so keeps ASCII as ASCII); comments and other lines are passed by.
std::vector<std::string_view> declaredEncodings(std::string_view bytes);

// How the reader decodes the bytes of a file.
struct VMXDecoding {
  enum Kind {
    kUTF8,     // line by line, as UTF-8
    kByTable,  // line by line, one unit a byte from `table` (Mac OS Roman, windows-1252)
    kByLine,   // line by line, by `charset`, of a set that keeps ASCII as ASCII
    kWhole,    // as one text, by `charset`, then divided into lines (UTF-16, UTF-32, ISO-2022-JP ...)
  };
  Kind kind = kUTF8;
  std::string_view bytes;  // what to decode: the file's bytes without a byte order mark
  std::size_t length = 0;  // the units the bytes decode to
  const char16_t* table = nullptr;
  std::unique_ptr<Charset> charset;
  // What VMXReadResult says of the read: the set, the last declaration when not followed, and the
  // sequences of a Unicode form that decode to U+FFFD.
  std::string encoding;
  std::string unfollowed;
  VMXReadResult::Unfollowed unfollowedReason = VMXReadResult::kFollowed;
  std::size_t replaced = 0;
  bool otherAsUTF8 = false;  // valid UTF-8 too, read in the declared set, which reads them otherwise
  std::optional<BytePlace> undecodableAt;  // read as Mac OS Roman: where the bytes stop being UTF-8
};

// The decoding of `data`, in this order: a UTF-32 or UTF-16 byte order mark decodes the bytes in that
// form (FF FE 00 00 is UTF-32LE's); bytes that hold a NUL among their first 64 and, read as UTF-16 of
// one byte order, declare UTF-16 in their last `.encoding` are read so; valid UTF-8 is read in the set
// its last declaration names where that set decodes it as another text (otherAsUTF8), as the machine
// reads it, unless it begins with a UTF-8 byte order mark or the set is a Unicode form of more than one
// byte a unit, and else as UTF-8 (its byte order mark dropped); other bytes are read in the set of the
// last declaration that decodes them, else as Mac OS Roman. In UTF-16 and UTF-32 the reading holds whatever
// the bytes do: a sequence that is no character of the form (a lone surrogate, bytes left over at the end) is
// U+FFFD, and counted. Nothing when ICU lacks the converter the reading needs. The whole text is
// decoded only for kWhole.
// The bytes are looked at on the threads of `crew`, where given.
std::optional<VMXDecoding> chooseDecoding(std::string_view data, WorkCrew* crew = nullptr);

// The decoding of `data` in the set `choice` names, whatever the bytes declare: a byte order mark of
// that set is dropped (UTF-8's, or the mark of the Unicode form chosen); bytes the set does not
// decode are U+FFFD when the choice asks for it, and counted (`replaced`). Nothing when the set is not
// known here, or does not decode the bytes and no replacement is asked for: then *undecodableAt says
// where its first undecodable sequence begins. The decoding's encoding is the set as the choice names it.
std::optional<VMXDecoding> chosenDecoding(std::string_view data, const EncodingChoice& choice,
                                          std::optional<BytePlace>* undecodableAt);

// Whether a file can be read in the set `encoding` names, as chosenDecoding takes it: one known here.
bool isChoosableEncoding(std::string_view encoding);

// The place of the byte at `at` of `bytes`: lines counted by the CR and LF bytes before it, for a
// set that keeps those as themselves; for a set decoded whole (`set` given), by those of the decoded
// bytes before it.
BytePlace placeOfByte(std::string_view bytes, std::size_t at, Charset* set = nullptr);

// Of a file's declarations (declaredEncodings), those that chooseDecoding tries on bytes that are not
// UTF-8, by their positions, last first: each that names a set known here other than UTF-8 and the
// Unicode forms of more than one byte a unit (whose bytes could not hold the name as ASCII), and a set
// that no later one names. So the bytes are decoded at most once for each set, however many lines
// declare it and by whatever labels.
std::vector<std::size_t> declarationsToTry(const std::vector<std::string_view>& declared);

// `data`, valid UTF-8 of `length` units (utf8DecodedLength), decoded as UTF-8 whatever it declares,
// its byte order mark dropped.
VMXDecoding decodingAsUTF8(std::string_view data, std::size_t length);

// The keys whose values a save sets to "UTF-8" (kUTF8EncodingValue) so that the written file says
// what its bytes are: every `.encoding` setting, in any letter case, whose set does not read the
// written UTF-8 bytes as written (any other set, once the text is not all ASCII; a Unicode form of
// more than one byte a unit, or a set whose escapes the text holds, even when it is), and
// kEncodingKey itself, to be added, when the text is not all ASCII and no setting declares a set.
// A name that no one knows says nothing that could be found false of all-ASCII text and stays; one of
// a set that ICU knows but the reader cannot take apart (UTF-7, EBCDIC) stays only where ICU reads the
// text as written.
std::vector<Text> encodingDeclarationsToSet(const KeyValueStore& store);

}  // namespace trellwick
