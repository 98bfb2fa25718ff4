#pragma once

// What the hypervisor would trip on in a file's entries: keys it reads as one, values without their
// quotation marks or with typographic ones, values not of their setting's kind, control characters,
// the missing file of a present disk, and unknown keys that are a slip of a known one. Problems are
// found, never mended: nothing here changes the store.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/key_value_store.h"
#include "model/settings_catalogue.h"
#include "platform/foundation/text.h"

namespace trellwick {

struct SettingProblem {
  enum Kind {
    kReadAsOne,           // `detail`: the other key
    kNoQuotationMarks,    // the value is not quoted at all
    kNoOpeningMark,       // it ends with one but does not begin with one
    kNoClosingMark,       // it begins with one but does not end with one
    kTextAfterClosing,    // `detail`: what follows the closing mark
    kTypographicMarks,    // “ ” or the like where " belongs
    kNotBoolean,
    kNotNumber,
    kBelowLeast,          // `detail`: the least value
    kAboveGreatest,       // `detail`: the greatest value
    kNotMultiple,         // `detail`: the number it must be a multiple of
    kNotAValue,           // not one of the setting's values; `detail` lists them
    kFileMissing,         // `detail`: the file's name, as the value gives it
    kControlInKey,        // `detail`: the character, as U+XXXX
    kControlInValue,
    kSlipOfKnownKey,      // `detail`: the known key
  };
  Text key;
  Kind kind;
  Text detail;
  friend bool operator==(const SettingProblem&, const SettingProblem&) = default;
};

// What is wrong, and what would mend it, in words: "did you mean memsize?", "Rename the key memsize".
Text problemText(const SettingProblem& problem);
Text problemMend(const SettingProblem& problem);

// Whether the file a setting names is there: `fileName` as the value writes it, without its quotation
// marks; a relative name is the caller's to resolve.
using FileIsThere = std::function<bool(TextView fileName)>;

// The problems of every entry of a store, in its sorted order of keys (each key's in the order of
// Kind), found on open and kept current as the entries change.
class ProblemList {
 public:
  ProblemList(const KeyValueStore& store, const SettingsCatalogue& catalogue) : store_(store), catalogue_(catalogue) {}

  // How files are looked for; without one, none is.
  void setFileCheck(FileIsThere fileIsThere) { fileIsThere_ = std::move(fileIsThere); }

  // Finds every problem of the store as it stands.
  void findAll();

  // After the entries of `keys` were added, changed or removed: their problems anew, and those of the
  // entries whose problems hang on them (keys read as one with them; the file name of a device whose
  // presence or kind they are).
  void entriesChanged(const std::vector<TextView>& keys);
  // Of the keys of the last entriesChanged, the indexes (ascending) of those that the store holds
  // beside another key that is the same but for letter case: the only ones that may be read as one
  // with another.
  const std::vector<std::size_t>& changedKeysWithOthersLike() const { return changedWithOthersLike_; }

  const std::vector<SettingProblem>& problems() const { return problems_; }
  // The entries of the store the problems are of.
  std::size_t storeCount() const { return store_.count(); }

 private:
  // Appends the problems of the entry of `key`, whose value is `value`, to `out`. `readAsOne`, when
  // given, is the key read as one with it (null: none), as the caller found it.
  // `place` is a position near the key's place in the store, where the device settings that a file
  // name's problems hang on are sought from.
  // `device`, when given, holds what objectForKey finds for the settings of the device whose file
  // name `key` is (present, startConnected, fileType, deviceType, in that order), found for many keys
  // at once.
  static constexpr std::size_t kDeviceSettingCount = 4;
  using DeviceSettings = std::array<const TextView*, kDeviceSettingCount>;
  void findProblemsOf(TextView key, TextView value, std::vector<SettingProblem>& out,
                      const std::optional<TextView>* readAsOne = nullptr, EntryIndex place = 0,
                      const DeviceSettings* device = nullptr);
  // settingNear of the catalogue, by shape: its answer for a shape seen lately is kept.
  const CatalogueSetting* settingNear(TextView key);
  // A key of the store read as one with `key` (which the store may not hold): the first by order.
  std::optional<Text> keyReadAsOne(TextView key) const;
  // The keys of the store that are `key` but for ASCII letter case, itself among them when it stands.
  // With `hint`, the search starts at the position it holds, where the key is ordered no earlier than
  // the key before it, and leaves there the place `key` has or would have.
  std::vector<Text> keysLike(TextView key, EntryIndex* hint = nullptr) const;
  // The same, the keys like `key` in `run`, its caseless run in the store, each with its value and
  // position: views of the store's, valid until it changes. Into `like`, emptied first, for many keys
  // one after another.
  struct Like {
    TextView key;
    TextView value;
    EntryIndex position;
  };
  std::vector<Like> keysLikeIn(TextView key, const KeyValueStore::CaselessRun& run) const;
  void keysLikeIn(TextView key, const KeyValueStore::CaselessRun& run, std::vector<Like>& like) const;
  // The caseless run of each of `keys`, and of each of `fileNames` that is not empty (one for each
  // key), as caselessRunOf finds them: for many keys, on several threads at once.
  void findRuns(const std::vector<TextView>& keys, const std::vector<Text>& fileNames,
                std::vector<KeyValueStore::CaselessRun>& runs,
                std::vector<KeyValueStore::CaselessRun>& fileNameRuns) const;
  // The position in problems_ of the first problem of `key`, or of the first after it.
  std::size_t firstProblemAt(TextView key) const;

  const KeyValueStore& store_;
  const SettingsCatalogue& catalogue_;
  FileIsThere fileIsThere_;
  std::vector<SettingProblem> problems_;
  std::vector<std::size_t> changedWithOthersLike_;
  // The last answers of settingNear, by a hash of the shape, each in the slot the hash gives: no
  // memory taken per key, however many shapes a file's keys have.
  struct NearShape {
    std::size_t hash = 0;
    const CatalogueSetting* near = nullptr;
    bool known = false;
  };
  std::vector<NearShape> nearByShape_;
};

}  // namespace trellwick
