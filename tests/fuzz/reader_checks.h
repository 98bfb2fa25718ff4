#pragma once

// The properties that every input must keep when it goes through the vmx reader and writer. The fuzz
// target and the replay test of tests/model/ run exactly these checks.
//
// An input is two control bytes followed by the bytes of the file:
// - byte 0 answers the unrecognized-line questions in turn: question i reads bit i % 8, set to ignore
//   the line and go on, clear to give up;
// - byte 1 chooses the length limit: below 0x40 its value is the limit (so that a text too big is
//   reached with small files), otherwise the real limit, kTextLengthLimit.
// A missing control byte counts as 0xFF; an input of fewer than three bytes reads an empty file.

#include <string>
#include <string_view>
#include <vector>

#include "model/key_value_store.h"

namespace trellwick {

// Every property that reading `input` breaks, one sentence each; empty when all hold:
// - the reader gives the outcome, the questions and the store that a plain, whole-text reading of the
//   file gives (decoded by the rules of chooseDecoding with each set tried on the whole of the bytes:
//   a UTF-16 or UTF-32 byte order mark, a UTF-16 declaration legible in UTF-16, either decoding
//   whatever the bytes hold, U+FFFD for what is no character; strict UTF-8 (a leading byte order mark
//   dropped) unless escapes and a set of escapes declared, the last declaration not followed where
//   its set reads the bytes otherwise; the last declared set that decodes the bytes, Mac OS Roman;
//   then split at every CR and LF, trimmed, the first '=' dividing key from value);
// - a read refused as undecodable or too big asks nothing and puts nothing into the store;
// - the store that a read left, also one cancelled mid-way, meets storeReadBackFaults().
std::vector<std::string> readerFaults(std::string_view input);

// Every property broken when `store` is written and read back, as a save writes it (its `.encoding`
// settings made "UTF-8" where encodingDeclarationsToSet says, after which it says so of none);
// empty when all hold: the bytes written are the header and one "key = value" line per entry, in the
// case-insensitive order of the keys (ties by code unit), as UTF-8; reading them back asks nothing and gives
// the same count and every key with the same value; writing that store again gives the same bytes.
std::vector<std::string> storeReadBackFaults(const KeyValueStore& store);

}  // namespace trellwick
