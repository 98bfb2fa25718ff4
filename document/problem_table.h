#pragma once

// The Problems tab of a document's window: the problems of its entries (ProblemList) as the rows of
// its table, kept current with every step, the line "No problems" in their place when there are none,
// and the look for the files that disks name, resolved against the folder of the document's file.

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "model/entry_history.h"
#include "model/key_value_store.h"
#include "model/setting_problems.h"
#include "platform/appkit/label.h"
#include "platform/appkit/table_view.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/text.h"

namespace trellwick {

class ProblemTable : public TableViewDataSource {
 public:
  // `folder` gives the folder of the document's file as it is when asked; files are looked for
  // through the file system `fileSystem` gives, the document's.
  ProblemTable(const KeyValueStore& store, std::function<FileSystem&()> fileSystem,
               std::function<std::string()> folder);

  // Shows the problems in `table` and says "No problems" with `none` when there are none.
  void wire(TableView* table, Label* none);

  // Finds every problem anew and shows them: on open, and when the files named may have changed.
  void findAll();
  // findAll without showing them, for a store that no window shows yet: it touches nothing of the
  // window, so it may run on another thread while nothing else looks at the store. wire shows them.
  void find();
  // After `step` applied: the problems of the keys it changed and of those that hang on them.
  void entriesChanged(const EntryStep& step);
  // Of the changes of the step last told to entriesChanged, the indexes (ascending) of those whose key
  // the store holds beside another that is the same but for letter case; null when that step was
  // looked at whole, each key not sought.
  const std::vector<std::size_t>* changesWithKeysLike() const {
    return lookedAtWhole_ ? nullptr : &list_.changedKeysWithOthersLike();
  }
  // findAll, when the document's file is in another folder than at the last look.
  void lookAgainWhenMoved();

  std::size_t count() const { return list_.problems().size(); }
  const std::vector<SettingProblem>& problems() const { return list_.problems(); }
  // The key of the problem of the table's selected row; null when none is selected.
  const Text* keyOfSelectedProblem() const;

  int numberOfRowsInTableView(TableView& tableView) override;
  std::optional<TextView> tableView(TableView& tableView, TableColumn& column, int row) override;

 private:
  void show();
  // Whether the file `name` names is there: each folder listed once while a look lasts, so that the
  // disks of a large file cost one listing of their folder rather than a look at each. A folder that
  // is not there holds no file; one that cannot be listed otherwise says nothing against its files.
  bool fileIsThere(TextView name);

  ProblemList list_;
  std::function<FileSystem&()> fileSystem_;
  std::function<std::string()> folder_;
  std::string folderLookedIn_;  // folder_() at the last findAll
  std::unordered_map<std::string, std::optional<std::unordered_set<std::string>>> listings_;
  bool lookedAtWhole_ = true;  // the last step, by entriesChanged
  TableView* table_ = nullptr;
  Label* none_ = nullptr;
  Text cell_;  // the text of the last cell asked for
};

}  // namespace trellwick
