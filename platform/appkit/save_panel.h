#pragma once

// The save panel over a (non-native) QFileDialog.

#include <string>
#include <vector>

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

  // Where the panel starts, and the file name it proposes.
  void setDirectory(const std::string& directory) { directory_ = directory; }
  void setNameFieldStringValue(const std::string& name) { nameField_ = name; }

  // Runs the panel modally, offering files with the given extensions ("vmx") and all files.
  // NSOKButton when the user chose, NSCancelButton when cancelled.
  virtual int runModalForTypes(const std::vector<std::string>& types);

  // The chosen file (the first, for an open panel); empty before a choice.
  std::string filename() const { return filenames_.empty() ? std::string() : filenames_.front(); }
  const std::vector<std::string>& filenames() const { return filenames_; }

 protected:
  int runDialog(const std::vector<std::string>& types, bool open);

  bool treatsFilePackagesAsDirectories_ = false;
  std::string directory_;
  std::string nameField_;
  std::vector<std::string> filenames_;
};

}  // namespace trellwick
