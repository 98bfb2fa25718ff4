#pragma once

// The application description: a small JSON file, compiled in with the Qt resource system, that
// names the main menu resource and the document types:
//
//   { "name": "Trellwick",
//     "desktopEntry": "org.trellwick.Trellwick",
//     "icons": [":/resources/icons/16x16/trellwick.png", ...],
//     "mainMenu": ":/resources/MainMenu.ui",
//     "documentTypes": [ { "name": "...", "class": "VMXEditor", "role": "editor",
//                          "extensions": ["vmx"], "mimeTypes": ["..."] } ] }
//
// A type's "role" tells a reader of the file that its documents open and save ("editor"); the
// platform's documents all do, so it is not read.

#include <string>
#include <vector>

#include "platform/appkit/error.h"

namespace trellwick {

struct DocumentType {
  std::string name;                     // the type name passed to readFromData and dataOfType
  std::string className;                // made from resourceClasses().documents
  std::vector<std::string> extensions;  // without the dot
  std::vector<std::string> mimeTypes;
};

struct ApplicationDescription {
  std::string name;
  // The application id: the name of the desktop entry (without ".desktop"), by which the desktop
  // groups and labels the windows, and the application's name on the session bus; empty when there
  // is none.
  std::string desktopEntry;
  // The icon, one image for each size it is drawn at (resource paths or files); none: Qt's default.
  std::vector<std::string> icons;
  std::string mainMenu;  // resource path of the main menu .ui
  std::vector<DocumentType> documentTypes;
};

// Reads the description at `path` (":/..." or on disk). False with *error describing the fault when
// the file is missing or not a description: an object with "mainMenu" and at least one document type
// naming its "class".
bool readApplicationDescription(const std::string& path, ApplicationDescription& description, Error* error);

}  // namespace trellwick
