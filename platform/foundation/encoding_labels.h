#pragma once

// The labels by which the web's Encoding Standard knows its encodings, and the encoding each stands
// for: the names that files and their hosts write, mapped as browsers map them.

#include <optional>
#include <string_view>

namespace trellwick {

// The name of the encoding that `label` stands for in the web's label table ("windows-1252" for
// "ISO-8859-1", "latin1" and "US-ASCII"; "UTF-16LE" for "utf-16"), the label matched with ASCII white
// space trimmed from its ends and ASCII letters in any case. Nothing for a label the table lacks, and
// for the labels it maps to its "replacement" encoding (ISO-2022-KR, ISO-2022-CN and HZ among them),
// which stands for no decoding at all: those are left to the names ICU knows.
std::optional<std::string_view> webEncodingOfLabel(std::string_view label);

}  // namespace trellwick
