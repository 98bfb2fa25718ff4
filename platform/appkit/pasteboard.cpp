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

std::optional<Pasteboard::StringSize> Pasteboard::stringSize() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return std::nullopt;
  // Shared with the clipboard's own while this process owns it; another program's is fetched whole.
  const QString text = data->text();
  const auto lines = static_cast<std::size_t>(text.count(QLatin1Char('\n')));
  return StringSize{static_cast<std::size_t>(text.size()),
                    lines + (text.isEmpty() || text.endsWith(QLatin1Char('\n')) ? 0 : 1)};
}

void Pasteboard::setStringValue(TextView text) { QGuiApplication::clipboard()->setText(toQString(text)); }

}  // namespace trellwick
