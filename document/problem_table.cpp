#include "document/problem_table.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "model/settings_catalogue.h"
#include "platform/foundation/file_path.h"

namespace trellwick {

ProblemTable::ProblemTable(const KeyValueStore& store, std::function<FileSystem&()> fileSystem,
                           std::function<std::string()> folder)
    : list_(store, SettingsCatalogue::builtIn()), fileSystem_(std::move(fileSystem)), folder_(std::move(folder)) {
  list_.setFileCheck([this](TextView name) { return fileIsThere(name); });
}

void ProblemTable::wire(TableView* table, Label* none) {
  table_ = table;
  none_ = none;
  table_->setDataSource(this);
  show();
}

void ProblemTable::lookAgainWhenMoved() {
  if (folder_() != folderLookedIn_) findAll();
}

void ProblemTable::findAll() {
  find();
  show();
}

void ProblemTable::find() {
  listings_.clear();  // files may have come or gone since the last look
  folderLookedIn_ = folder_();
  list_.findAll();
}

void ProblemTable::entriesChanged(const EntryStep& step) {
  // A step of many keys, a good part of the store (a revert, a paste of a file), is looked at whole.
  constexpr std::size_t kFewKeys = 64;
  lookedAtWhole_ = true;
  if (step.changes.size() > kFewKeys && step.changes.size() > list_.storeCount() / 8) {
    findAll();
    return;
  }
  listings_.clear();
  std::vector<TextView> keys;
  keys.reserve(step.changes.size());
  for (const EntryChangeView& change : step.changes) keys.emplace_back(change.key);
  list_.entriesChanged(keys);
  lookedAtWhole_ = false;
  show();
}

void ProblemTable::show() {
  if (!table_) return;
  table_->reloadData();
  const bool none = count() == 0;
  table_->setHidden(none);
  if (none_) none_->setHidden(!none);
}

const Text* ProblemTable::keyOfSelectedProblem() const {
  if (!table_) return nullptr;
  const int row = table_->selectedRow();
  if (row < 0 || static_cast<std::size_t>(row) >= count()) return nullptr;
  return &problems()[static_cast<std::size_t>(row)].key;
}

int ProblemTable::numberOfRowsInTableView(TableView&) { return static_cast<int>(count()); }

std::optional<TextView> ProblemTable::tableView(TableView&, TableColumn& column, int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= count()) return std::nullopt;
  const SettingProblem& problem = problems()[static_cast<std::size_t>(row)];
  if (column.identifier() == "key") return TextView(problem.key);
  cell_ = column.identifier() == "problem" ? problemText(problem) : problemMend(problem);
  return TextView(cell_);
}

bool ProblemTable::fileIsThere(TextView name) {
  std::string path = toUTF8(name);
  if (!path.starts_with('/')) path = folder_() + "/" + path;
  const std::string folder = folderOfPath(path);
  auto listing = listings_.find(folder);
  if (listing == listings_.end()) {
    std::vector<std::string> names;
    std::optional<std::unordered_set<std::string>> listed;
    const int error = fileSystem_().listFolder(folder, &names);
    // A folder that is not there holds no file; one that may not be read, or fails, says nothing.
    if (error == 0)
      listed.emplace(names.begin(), names.end());
    else if (error == ENOENT || error == ENOTDIR)
      listed.emplace();
    listing = listings_.emplace(folder, std::move(listed)).first;
  }
  return !listing->second || listing->second->contains(lastPathComponent(path));
}

}  // namespace trellwick
