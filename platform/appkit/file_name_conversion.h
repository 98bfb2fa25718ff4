#pragma once

// The one place where file names meet Qt. A path is the bytes that the user gave
// (platform/foundation/file_path.h); Qt holds names as text, so a name is decoded only to be shown or
// handed to a panel (bytes that are not UTF-8 show as U+FFFD), and what Qt gives back is encoded here.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>
#include <string>

namespace trellwick {

// `path` as text: to show it, or to hand it to a panel.
inline QString decodedFileName(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// A path that Qt gives as text, as the bytes of the file's name.
inline std::string encodedFileName(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The path of the local file that `url` names, by the bytes of its percent-encoding: a drop or the
// desktop's panel names a file whose name is not UTF-8 with its own bytes (file:///caf%E9.vmx), which
// QUrl::toLocalFile would give as U+FFFD. A host is kept as toLocalFile keeps it ("//host/path").
inline std::string localFilePath(const QUrl& url) {
  std::string path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
  if (!url.host().isEmpty()) path = "//" + encodedFileName(url.host()) + path;
  return path;
}

}  // namespace trellwick
