#include "platform/appkit/pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/appkit/text_conversion.h"

namespace trellwick {

std::optional<Text> Pasteboard::stringValue() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return std::nullopt;
  return toText(data->text());
}

bool Pasteboard::holdsString() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

void Pasteboard::setStringValue(TextView text) { QGuiApplication::clipboard()->setText(toQString(text)); }

}  // namespace trellwick
