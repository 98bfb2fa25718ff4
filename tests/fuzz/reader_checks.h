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
// - the reader gives the outcome, the questions and the store that a
//   plain, whole-text reading of the file gives (decoded as strict UTF-8 else Mac OS Roman, a leading
//   byte order mark dropped, split at every CR and LF, trimmed, the first '=' dividing key from value);
// - a read refused as undecodable or too big asks nothing and puts nothing into the store;
// - the store that a read left, also one cancelled mid-way, meets storeReadBackFaults().
std::vector<std::string> readerFaults(std::string_view input);

// Every property broken when `store` is written and read back; empty when all hold:
// the bytes written are the header and one "key = value" line per entry, in the case-insensitive order
// of the keys (ties by code unit), as UTF-8; reading them back asks nothing and gives the same count
// and every key with the same value; writing that store again gives the same bytes.
std::vector<std::string> storeReadBackFaults(const KeyValueStore& store);

}  // namespace trellwick
