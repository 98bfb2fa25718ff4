#pragma once

// The save panel over a QFileDialog: the desktop's own file dialog where the desktop offers one (the
// platform theme decides), else Qt's. Neither leaves a file behind: Qt's dialog would keep its history
// and last folder in QtProject.conf, and is kept from writing it.

#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/application_description.h"

namespace trellwick {

inline constexpr int NSCancelButton = 0;
inline constexpr int NSOKButton = 1;

class SavePanel {
 public:
  SavePanel() = default;
  virtual ~SavePanel() = default;

  // Linux has no file packages (folders shown as one file); the setting is kept and reported.
  void setTreatsFilePackagesAsDirectories(bool flag) { treatsFilePackagesAsDirectories_ = flag; }
  bool treatsFilePackagesAsDirectories() const { return treatsFilePackagesAsDirectories_; }

  // Where the panel starts, and the file name it proposes, as bytes (the panel shows them decoded).
  void setDirectory(const std::string& directory) { directory_ = directory; }
  void setNameFieldStringValue(const std::string& name) { nameField_ = name; }

  // The document types that name the extensions runModalForTypes is given: a type's files are offered
  // by its MIME type, named as the desktop's MIME database names it, when the database knows the type;
  // else by the type's name and its extensions.
  void setDocumentTypes(std::vector<DocumentType> types) { documentTypes_ = std::move(types); }

  // Runs the panel modally, offering the files with the given extensions ("vmx") and, as a second
  // choice, all files. Extensions of no document type are offered together as "Documents".
  // NSOKButton when the user chose, NSCancelButton when cancelled.
  virtual int runModalForTypes(const std::vector<std::string>& types);

  // The chosen file (the first, for an open panel), as the bytes of its path; empty before a choice.
  // Choosing the proposed file gives the bytes it was proposed with.
  std::string filename() const { return filenames_.empty() ? std::string() : filenames_.front(); }
  const std::vector<std::string>& filenames() const { return filenames_; }

 protected:
  int runDialog(const std::vector<std::string>& types, bool open);

  bool treatsFilePackagesAsDirectories_ = false;
  std::string directory_;
  std::string nameField_;
  std::vector<DocumentType> documentTypes_;
  std::vector<std::string> filenames_;
};

}  // namespace trellwick
