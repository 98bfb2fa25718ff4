/*
 * Turns the JSON description into an ApplicationDescription, stopping at the first fault with an
 * error that names the path. Qt's JSON accessors give an empty value for a missing key or a wrong
 * type, so only the fields that must be filled are checked, by testing for empty.
 */
#include "platform/appkit/application_description.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>

namespace trellwick {
namespace {

// A value that is no array gives an empty list; an item that is no string stays as an empty entry,
// so ["vmx", 7] becomes {"vmx", ""}.
std::vector<std::string> stringList(const QJsonValue& value) {
  std::vector<std::string> list;
  for (const QJsonValue& item : value.toArray()) list.push_back(item.toString().toStdString());
  return list;
}

}  // namespace

bool readApplicationDescription(const std::string& path, ApplicationDescription& description, Error* error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    return failWith(error, "The application description " + path +
                               " cannot be read: " + file.errorString().toStdString());
  QJsonParseError parseError;
  QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
  // One test covers both malformed text, which parses to a null document, and valid JSON with an
  // array at its top.
  if (!json.isObject())
    return failWith(error, "The application description " + path +
                               " is not a JSON object: " + parseError.errorString().toStdString());
  QJsonObject root = json.object();
  // Filled aside, so that a failure further down leaves the caller's `description` as it was.
  ApplicationDescription result;
  result.name = root.value("name").toString().toStdString();
  result.desktopEntry = root.value("desktopEntry").toString().toStdString();
  result.icons = stringList(root.value("icons"));
  result.mainMenu = root.value("mainMenu").toString().toStdString();
  if (result.mainMenu.empty())
    return failWith(error, "The application description " + path + " names no mainMenu.");
  for (const QJsonValue& value : root.value("documentTypes").toArray()) {
    QJsonObject object = value.toObject();
    DocumentType type;
    type.name = object.value("name").toString().toStdString();
    type.className = object.value("class").toString().toStdString();
    type.extensions = stringList(object.value("extensions"));
    type.mimeTypes = stringList(object.value("mimeTypes"));
    // An entry that is no object ends here too, since it converts to an empty one.
    if (type.className.empty())
      return failWith(error, "A document type of the application description " + path + " names no class.");
    result.documentTypes.push_back(std::move(type));
  }
  if (result.documentTypes.empty())
    return failWith(error, "The application description " + path + " declares no document type.");
  description = std::move(result);
  return true;
}

}  // namespace trellwick
