#pragma once

// The one place where trellwick::Text (UTF-16 code units) meets QString (also UTF-16): the code
// units are copied unchanged, lone surrogates included.

#include <QString>

#include "platform/foundation/text.h"

namespace trellwick {

inline QString toQString(TextView text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline Text toText(const QString& string) {
  return Text(reinterpret_cast<const char16_t*>(string.utf16()), static_cast<std::size_t>(string.size()));
}

}  // namespace trellwick
