#include "model/setting_problems.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>

#include "model/keys_read_as_one.h"
#include "model/parallel_work.h"

namespace trellwick {
namespace {

// Keys in the order of the store: caseless, ties by code unit.
int compareKeys(TextView a, TextView b) {
  const int byCase = caseInsensitiveCompare(a, b);
  return byCase != 0 ? byCase : a.compare(b);
}

Text codePointName(char16_t c) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  return {u'U', u'+', kHex[c >> 12], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
}

// The first control character of `text` (C0, DEL or C1), when it has one.
std::optional<char16_t> controlCharacterIn(TextView text) {
  for (const char16_t c : text)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return c;
  return std::nullopt;
}

bool isTypographicMark(char16_t c) {
  // “ ” „ ‟ ″ ‶ « » and the fullwidth quotation mark: what a word processor or a web page puts for ".
  return c == u'\u201C' || c == u'\u201D' || c == u'\u201E' || c == u'\u201F' || c == u'\u2033' ||
         c == u'\u2036' || c == u'\u00AB' || c == u'\u00BB' || c == u'\uFF02';
}

std::optional<std::int64_t> integerOf(TextView text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::string digits;
  for (const char16_t c : text) {
    if (c >= kFirstBeyondASCII) return std::nullopt;
    digits.push_back(static_cast<char>(c));
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

Text numberText(std::int64_t n) { return fromUTF8(std::to_string(n)); }

// The value between a pair of quotation marks, when it stands so.
std::optional<TextView> quotedContent(TextView value) {
  if (value.size() < 2 || value.front() != u'"' || value.back() != u'"') return std::nullopt;
  const TextView inside = value.substr(1, value.size() - 2);
  if (inside.find(u'"') != TextView::npos) return std::nullopt;
  return inside;
}

// Whether `device` names a disk or CD unit (ide<n>:<m>, scsi<n>:<m>, sata<n>:<m>, nvme<n>:<m>) or a
// floppy drive: a device with a file name.
bool isDeviceWithFile(TextView device) {
  const auto digitsFrom = [&device](std::size_t at) {
    std::size_t end = at;
    while (end < device.size() && device[end] >= u'0' && device[end] <= u'9') ++end;
    return end;
  };
  for (const TextView bus : {TextView(u"ide"), TextView(u"scsi"), TextView(u"sata"), TextView(u"nvme")}) {
    if (device.size() <= bus.size() || !equalIgnoringASCIICase(device.substr(0, bus.size()), bus)) continue;
    const std::size_t controller = digitsFrom(bus.size());
    if (controller == bus.size() || controller >= device.size() || device[controller] != u':') return false;
    const std::size_t unit = digitsFrom(controller + 1);
    return unit != controller + 1 && unit == device.size();
  }
  constexpr TextView kFloppy = u"floppy";
  return device.size() > kFloppy.size() && equalIgnoringASCIICase(device.substr(0, kFloppy.size()), kFloppy) &&
         digitsFrom(kFloppy.size()) == device.size();
}

// The device a file name belongs to, when `key` is the file name of a disk or CD unit or of a floppy
// drive (isDeviceWithFile): the key without ".fileName". Empty otherwise.
TextView deviceOfFileName(TextView key) {
  constexpr TextView kSuffix = u".filename";
  if (key.size() <= kSuffix.size() ||
      !equalIgnoringASCIICase(key.substr(key.size() - kSuffix.size()), kSuffix))
    return {};
  const TextView device = key.substr(0, key.size() - kSuffix.size());
  return isDeviceWithFile(device) ? device : TextView();
}

// The key of `device`'s setting `name` ("present"), spelled with the device as the file name spells it.
Text deviceKey(TextView device, TextView name) { return Text(device) + u"." + Text(name); }

// The settings of a device that tell whether its file is opened, in the order of
// ProblemList::DeviceSettings.
enum DeviceSetting : std::size_t { kPresent, kStartConnected, kFileType, kDeviceType };
constexpr TextView kDeviceSettings[] = {u"present", u"startConnected", u"fileType", u"deviceType"};

}  // namespace

Text problemText(const SettingProblem& problem) {
  const Text& detail = problem.detail;
  switch (problem.kind) {
    case SettingProblem::kReadAsOne:
      return u"differs from " + detail + u" only in letter case; the hypervisor reads them as one setting";
    case SettingProblem::kNoQuotationMarks:
      return u"the value has no quotation marks";
    case SettingProblem::kNoOpeningMark:
      return u"the value has no opening quotation mark";
    case SettingProblem::kNoClosingMark:
      return u"the value has no closing quotation mark";
    case SettingProblem::kTextAfterClosing:
      return u"text follows the closing quotation mark: " + detail;
    case SettingProblem::kTypographicMarks:
      return u"typographic quotation marks stand where \" belongs";
    case SettingProblem::kNotBoolean:
      return u"the value is not \"TRUE\" or \"FALSE\"";
    case SettingProblem::kNotNumber:
      return u"the value is not a number";
    case SettingProblem::kBelowLeast:
      return u"the value is below the least it takes, " + detail;
    case SettingProblem::kAboveGreatest:
      return u"the value is above the greatest it takes, " + detail;
    case SettingProblem::kNotMultiple:
      return u"the value is not a multiple of " + detail;
    case SettingProblem::kNotAValue:
      return u"the value is not one of those the setting takes";
    case SettingProblem::kFileMissing:
      return u"the file " + detail + u" is not there";
    case SettingProblem::kControlInKey:
      return u"the key holds a control character, " + detail;
    case SettingProblem::kControlInValue:
      return u"the value holds a control character, " + detail;
    case SettingProblem::kSlipOfKnownKey:
      return u"did you mean " + detail + u"?";
  }
  return {};
}

Text problemMend(const SettingProblem& problem) {
  const Text& detail = problem.detail;
  switch (problem.kind) {
    case SettingProblem::kReadAsOne:
      return u"Keep one of the two";
    case SettingProblem::kNoQuotationMarks:
      return u"Put \" before and after the value";
    case SettingProblem::kNoOpeningMark:
      return u"Put \" before the value";
    case SettingProblem::kNoClosingMark:
      return u"Put \" after the value";
    case SettingProblem::kTextAfterClosing:
      return u"Remove what follows the closing mark, or make it a comment line of its own";
    case SettingProblem::kTypographicMarks:
      return u"Write \" in their place";
    case SettingProblem::kNotBoolean:
      return u"Write \"TRUE\" or \"FALSE\"";
    case SettingProblem::kNotNumber:
      return u"Write a number";
    case SettingProblem::kBelowLeast:
      return u"Write " + detail + u" or more";
    case SettingProblem::kAboveGreatest:
      return u"Write " + detail + u" or less";
    case SettingProblem::kNotMultiple:
      return u"Write a multiple of " + detail;
    case SettingProblem::kNotAValue:
      return u"Write one of " + detail;
    case SettingProblem::kFileMissing:
      return u"Name a file that is there, or put the file there";
    case SettingProblem::kControlInKey:
    case SettingProblem::kControlInValue:
      return u"Remove the character";
    case SettingProblem::kSlipOfKnownKey:
      return u"Rename the key " + detail;
  }
  return {};
}

const CatalogueSetting* ProblemList::settingNear(TextView key) {
  constexpr std::size_t kShapesKept = 4096;
  if (nearByShape_.empty()) nearByShape_.resize(kShapesKept);
  const std::string shape = SettingsCatalogue::shapeOf(key);
  const std::size_t hash = std::hash<std::string>{}(shape);
  NearShape& kept = nearByShape_[hash % kShapesKept];
  if (!kept.known || kept.hash != hash) kept = {hash, catalogue_.settingNear(shape), true};
  return kept.near;
}

void ProblemList::findProblemsOf(TextView key, TextView value, std::vector<SettingProblem>& out,
                                 const std::optional<TextView>* readAsOne, EntryIndex place,
                                 const DeviceSettings* deviceSettings) {
  const auto add = [&](SettingProblem::Kind kind, Text detail = {}) {
    out.push_back({Text(key), kind, std::move(detail)});
  };
  if (readAsOne) {
    if (*readAsOne) add(SettingProblem::kReadAsOne, Text(**readAsOne));
  } else if (std::optional<Text> other = keyReadAsOne(key)) {
    add(SettingProblem::kReadAsOne, std::move(*other));
  }

  // The quotation marks: typographic ones first, as they explain the rest.
  const std::optional<TextView> content = quotedContent(value);
  if (!value.empty() && (isTypographicMark(value.front()) || isTypographicMark(value.back()))) {
    add(SettingProblem::kTypographicMarks);
  } else if (!content) {
    const bool opens = !value.empty() && value.front() == u'"';
    const bool closes = value.size() >= 2 && value.back() == u'"';
    const std::size_t closing = opens ? value.find(u'"', 1) : TextView::npos;
    if (opens && closing != TextView::npos && closing + 1 < value.size())
      add(SettingProblem::kTextAfterClosing, Text(trimmed(value.substr(closing + 1))));
    else if (opens && !closes)
      add(SettingProblem::kNoClosingMark);
    else if (!opens && closes)
      add(SettingProblem::kNoOpeningMark);
    else if (!opens)
      add(SettingProblem::kNoQuotationMarks);
  }

  if (const std::optional<char16_t> c = controlCharacterIn(key))
    add(SettingProblem::kControlInKey, codePointName(*c));
  if (const std::optional<char16_t> c = controlCharacterIn(value))
    add(SettingProblem::kControlInValue, codePointName(*c));

  const CatalogueSetting* setting = catalogue_.settingOf(key);
  if (!setting) {
    if (const CatalogueSetting* near = settingNear(key))
      add(SettingProblem::kSlipOfKnownKey, SettingsCatalogue::keyLike(*near, key));
    return;
  }
  if (!content) return;  // the marks are the problem; what is inside them is not read as meant
  switch (setting->kind) {
    case SettingKind::kBoolean:
      if (!equalIgnoringASCIICase(*content, u"TRUE") && !equalIgnoringASCIICase(*content, u"FALSE"))
        add(SettingProblem::kNotBoolean);
      break;
    case SettingKind::kNumber: {
      const std::optional<std::int64_t> number = integerOf(*content);
      const NumberRule& rule = setting->number;
      if (!number)
        add(SettingProblem::kNotNumber);
      else if (rule.min && *number < *rule.min)
        add(SettingProblem::kBelowLeast, numberText(*rule.min));
      else if (rule.max && *number > *rule.max)
        add(SettingProblem::kAboveGreatest, numberText(*rule.max));
      else if (rule.multiple && *number % *rule.multiple != 0)
        add(SettingProblem::kNotMultiple, numberText(*rule.multiple));
      break;
    }
    case SettingKind::kChoice: {
      if (!setting->choicesComplete) break;
      const bool known =
          std::any_of(setting->choices.begin(), setting->choices.end(),
                      [&content](const Text& choice) { return equalIgnoringASCIICase(*content, choice); });
      if (!known) {
        Text values;
        for (const Text& choice : setting->choices)
          values += (values.empty() ? u"\"" : u", \"") + choice + u"\"";
        add(SettingProblem::kNotAValue, values);
      }
      break;
    }
    case SettingKind::kFile: {
      static_assert(std::size(kDeviceSettings) == kDeviceSettingCount);
      const TextView device = deviceOfFileName(key);
      if (device.empty() || content->empty() || !fileIsThere_) break;
      // Only a device that is there and starts connected opens its file; a device node, a raw disk or
      // a drive of the host, and "auto detect", are no file.
      // The device's settings in any letter case, as the hypervisor reads keys.
      const auto valueOf = [this, &device, place, deviceSettings](DeviceSetting which) -> TextView {
        const Text wanted = deviceKey(device, kDeviceSettings[which]);
        TextView found;
        if (const TextView* exact = deviceSettings ? (*deviceSettings)[which] : store_.objectForKey(wanted)) {
          found = *exact;
        } else {
          // The device's settings stand near its file name, mostly after it.
          const std::vector<Like> like = keysLikeIn(wanted, store_.caselessRunOf(wanted, place));
          if (like.empty()) return {};
          found = like.front().value;
        }
        return quotedContent(found).value_or(found);
      };
      const bool floppy = lowerASCII(device.front()) == u'f';
      if (!equalIgnoringASCIICase(valueOf(kPresent), u"TRUE")) break;
      if (equalIgnoringASCIICase(valueOf(kStartConnected), u"FALSE")) break;
      if (floppy && !equalIgnoringASCIICase(valueOf(kFileType), u"file")) break;
      const Text type = [&valueOf] {
        Text lower(valueOf(kDeviceType));
        for (char16_t& c : lower) c = lowerASCII(c);
        return lower;
      }();
      if (type.find(u"raw") != Text::npos || type.find(u"passthru") != Text::npos || type == u"atapi-cdrom")
        break;
      // "emptyBackingString" stands for a drive with nothing in it.
      if (equalIgnoringASCIICase(*content, u"auto detect") ||
          equalIgnoringASCIICase(*content, u"emptyBackingString") || content->starts_with(u"/dev/"))
        break;
      if (!fileIsThere_(*content)) add(SettingProblem::kFileMissing, Text(*content));
      break;
    }
    case SettingKind::kText:
      break;
  }
}

std::vector<Text> ProblemList::keysLike(TextView key, EntryIndex* hint) const {
  const KeyValueStore::CaselessRun run = store_.caselessRunOf(key, hint ? *hint : 0);
  if (hint) *hint = run.at;
  std::vector<Text> keys;
  for (const Like& like : keysLikeIn(key, run)) keys.emplace_back(like.key);
  return keys;
}

std::vector<ProblemList::Like> ProblemList::keysLikeIn(TextView key, const KeyValueStore::CaselessRun& run) const {
  std::vector<Like> like;
  keysLikeIn(key, run, like);
  return like;
}

void ProblemList::keysLikeIn(TextView key, const KeyValueStore::CaselessRun& run,
                             std::vector<Like>& like) const {
  // They stand among the keys that the order takes as equal to `key`, around the place it has or
  // would have: a run of a few.
  like.clear();
  EntryIndex at = run.first;
  store_.forEachInOrder(static_cast<std::size_t>(run.first), static_cast<std::size_t>(run.last),
                        [&](TextView other, TextView value) {
                          if (other == key || readAsOneSetting(key, other))
                            like.push_back({other, value, at});
                          ++at;
                        });
}

std::optional<Text> ProblemList::keyReadAsOne(TextView key) const {
  for (Text& other : keysLike(key))
    if (other != key) return std::move(other);
  return std::nullopt;
}

void ProblemList::findAll() {
  // Found whole before the list is replaced: a look that runs out of memory leaves the list as it was.
  std::vector<SettingProblem> found;
  nearByShape_.assign(nearByShape_.size(), NearShape{});
  // In order, each entry once its next is known: the keys read as one with it stand beside it.
  struct Seen {
    TextView key;
    TextView value;
  };
  std::optional<Seen> before;
  std::optional<Seen> current;
  TextView runFirst;  // the first of the keys read as one that `current` stands among
  const auto find = [&](const std::optional<TextView>& next) {
    // Keys beyond ASCII that fold alike in other ways may stand between two read as one.
    if (!isASCII(current->key)) return findProblemsOf(current->key, current->value, found);
    // The other named is the first of them in order, as keyReadAsOne names it.
    const bool withBefore = before && readAsOneSetting(before->key, current->key);
    if (!withBefore) runFirst = current->key;
    std::optional<TextView> twin;
    if (withBefore)
      twin = runFirst;
    else if (next && readAsOneSetting(current->key, *next))
      twin = next;
    findProblemsOf(current->key, current->value, found, &twin);
  };
  store_.forEachInOrder([&](TextView key, TextView value) {
    if (current) find(key);
    before = current;
    current = Seen{key, value};
  });
  if (current) find(std::nullopt);
  problems_.swap(found);
}

std::size_t ProblemList::firstProblemAt(TextView key) const {
  return static_cast<std::size_t>(std::lower_bound(problems_.begin(), problems_.end(), key,
                                                   [](const SettingProblem& problem, TextView k) {
                                                     return compareKeys(problem.key, k) < 0;
                                                   }) -
                                  problems_.begin());
}

void ProblemList::findRuns(const std::vector<TextView>& keys, const std::vector<Text>& fileNames,
                           std::vector<KeyValueStore::CaselessRun>& runs,
                           std::vector<KeyValueStore::CaselessRun>& fileNameRuns) const {
  // Keys given in the store's order are each sought from the last one's place; in another order, from
  // nowhere. The file names, which follow their devices' settings in order, have a place of their own.
  const auto find = [&](std::size_t from, std::size_t to, bool asciiOnly) {
    EntryIndex hint = 0;
    EntryIndex fileNameHint = 0;
    for (std::size_t k = from; k < to; ++k) {
      // A key beyond ASCII takes memory for its caseless form: it is left for the calling thread.
      if (asciiOnly && !isASCII(keys[k])) continue;
      runs[k] = store_.caselessRunOf(keys[k], hint);
      hint = runs[k].at;
      if (fileNames[k].empty()) continue;
      fileNameRuns[k] = store_.caselessRunOf(fileNames[k], fileNameHint);
      fileNameHint = fileNameRuns[k].at;
    }
  };
  runs.assign(keys.size(), KeyValueStore::CaselessRun{-1, -1, -1});
  fileNameRuns.assign(keys.size(), KeyValueStore::CaselessRun{-1, -1, -1});
  // Each task's first key is sought over the whole order: enough keys for each that this is little.
  constexpr std::size_t kKeysPerTask = 4096;
  const std::size_t tasks = std::min(parallelWorkers() * 4, keys.size() / kKeysPerTask);
  if (tasks < 2) return find(0, keys.size(), false);
  store_.sortOrder();  // sorted now, the searches only read the store
  const auto task = [&](std::size_t t) {
    find(keys.size() * t / tasks, keys.size() * (t + 1) / tasks, true);
  };
  runTasks(tasks, task);
  EntryIndex hint = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (runs[k].first >= 0) continue;
    runs[k] = store_.caselessRunOf(keys[k], hint);
    hint = runs[k].at;
    if (!fileNames[k].empty()) fileNameRuns[k] = store_.caselessRunOf(fileNames[k]);
  }
}

void ProblemList::entriesChanged(const std::vector<TextView>& keys) {
  // The keys whose problems may have changed: each changed one, the keys read as one with it (before
  // the change and after), and the file names of the device whose setting it is, in any letter case.
  // A changed key's twin read as one with it is known from its search, and kept for its problems.
  // The keys are views: of `keys`, of the store's own keys, which stay as they are meanwhile, and of
  // the file names made here, so that no key is copied.
  struct Affected {
    TextView key;
    bool twinKnown = false;
    std::optional<TextView> twin;
    // The entry's value, as its search found it (none: no entry), and its place or the one it would
    // take: no key sought again.
    std::optional<TextView> value;
    EntryIndex at = 0;
  };
  const auto keyBefore = [](const Affected& a, const Affected& b) { return compareKeys(a.key, b.key) < 0; };
  // The changed keys with the keys like them, in the store's order when the keys are given in it, as a
  // step of many gives them; and apart, the few file names of devices, sorted on their own and merged.
  std::vector<Affected> affected;
  affected.reserve(keys.size());
  std::vector<Affected> fileNames;
  // The file name of each key's device, where it is a setting of one that has a file.
  std::vector<Text> fileNameOf(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::size_t dot = keys[k].rfind(u'.');
    if (dot != TextView::npos && isDeviceWithFile(keys[k].substr(0, dot)))
      fileNameOf[k] = Text(keys[k].substr(0, dot)) + u".fileName";
  }
  std::vector<KeyValueStore::CaselessRun> runs;
  std::vector<KeyValueStore::CaselessRun> fileNameRuns;
  findRuns(keys, fileNameOf, runs, fileNameRuns);
  std::vector<std::size_t> withOthersLike;
  std::vector<Like> like;  // of one key, its room used again for the next
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const TextView key = keys[k];
    keysLikeIn(key, runs[k], like);
    Affected changed{key, true, std::nullopt, std::nullopt, runs[k].at};
    bool holdsOther = false;
    for (const Like& other : like) {
      if (other.key == key) {
        changed.value = other.value;
      } else if (!holdsOther) {
        holdsOther = true;
        changed.twin = other.key;  // the first other key, as keyReadAsOne finds it
      }
    }
    if (changed.value && holdsOther) withOthersLike.push_back(k);
    affected.push_back(changed);
    // The key itself, when it stands, is the entry just pushed.
    for (const Like& other : like)
      if (other.key != key) affected.push_back({other.key, false, std::nullopt, other.value, other.position});
    if (!fileNameOf[k].empty()) {
      const TextView fileName = fileNameOf[k];
      keysLikeIn(fileName, fileNameRuns[k], like);
      Affected named{fileName, true, std::nullopt, std::nullopt, fileNameRuns[k].at};
      for (const Like& other : like) {
        if (other.key == fileName)
          named.value = other.value;
        else if (!named.twin)
          named.twin = other.key;
      }
      for (const Like& other : like)
        fileNames.push_back({other.key, false, std::nullopt, other.value, other.position});
      fileNames.push_back(named);
    }
  }
  // Sorted stably, so that of a key met twice the first stays, with what its search found.
  if (!std::is_sorted(affected.begin(), affected.end(), keyBefore))
    std::stable_sort(affected.begin(), affected.end(), keyBefore);
  if (!fileNames.empty()) {
    if (!std::is_sorted(fileNames.begin(), fileNames.end(), keyBefore))
      std::stable_sort(fileNames.begin(), fileNames.end(), keyBefore);
    std::vector<Affected> all;
    all.reserve(affected.size() + fileNames.size());
    std::merge(std::make_move_iterator(affected.begin()), std::make_move_iterator(affected.end()),
               std::make_move_iterator(fileNames.begin()), std::make_move_iterator(fileNames.end()),
               std::back_inserter(all), keyBefore);
    affected.swap(all);
  }
  changedWithOthersLike_.swap(withOthersLike);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < affected.size(); ++i) {
    if (kept > 0 && affected[kept - 1].key == affected[i].key) {
      if (!affected[kept - 1].twinKnown && affected[i].twinKnown) {
        affected[kept - 1].twinKnown = true;
        affected[kept - 1].twin = affected[i].twin;
      }
      continue;
    }
    if (kept != i) affected[kept] = std::move(affected[i]);
    ++kept;
  }
  affected.erase(affected.begin() + static_cast<std::ptrdiff_t>(kept), affected.end());
  // The device settings of the file names among them, found all at once: for a step of many keys, a
  // few thousand look-ups on slots all over the store.
  std::vector<std::size_t> fileNameAt;  // of `affected`
  std::vector<Text> deviceKeys;
  for (std::size_t i = 0; i < affected.size(); ++i) {
    if (!affected[i].value) continue;
    const TextView device = deviceOfFileName(affected[i].key);
    if (device.empty()) continue;
    fileNameAt.push_back(i);
    for (const TextView setting : kDeviceSettings) deviceKeys.push_back(deviceKey(device, setting));
  }
  std::vector<DeviceSettings> devices(fileNameAt.size());
  if (!fileNameAt.empty()) {
    const std::vector<const TextView*> values =
        store_.objectsForKeys(std::vector<TextView>(deviceKeys.begin(), deviceKeys.end()));
    for (std::size_t d = 0; d < devices.size(); ++d)
      std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(d * kDeviceSettingCount), kDeviceSettingCount,
                  devices[d].begin());
  }
  // Their new problems first, in order, all of them: then the list changes without taking memory
  // for a few keys, or is made anew beside the old and swapped in for many.
  std::vector<SettingProblem> found;
  std::size_t nextDevice = 0;
  for (std::size_t i = 0; i < affected.size(); ++i) {
    const Affected& entry = affected[i];
    if (!entry.value) continue;
    const bool named = nextDevice < fileNameAt.size() && fileNameAt[nextDevice] == i;
    findProblemsOf(entry.key, *entry.value, found, entry.twinKnown ? &entry.twin : nullptr, entry.at,
                   named ? &devices[nextDevice++] : nullptr);
  }
  constexpr std::size_t kFewKeys = 8;
  if (affected.size() <= kFewKeys) {
    problems_.reserve(problems_.size() + found.size());
    std::size_t next = 0;  // of `found`
    for (const Affected& entry : affected) {
      const TextView key = entry.key;
      const std::size_t first = firstProblemAt(key);
      std::size_t last = first;
      while (last < problems_.size() && problems_[last].key == key) ++last;
      std::size_t end = next;
      while (end < found.size() && found[end].key == key) ++end;
      // Replaced in place, the rows after moving once.
      const auto at = problems_.erase(problems_.begin() + static_cast<std::ptrdiff_t>(first),
                                      problems_.begin() + static_cast<std::ptrdiff_t>(last));
      problems_.insert(at, std::make_move_iterator(found.begin() + static_cast<std::ptrdiff_t>(next)),
                       std::make_move_iterator(found.begin() + static_cast<std::ptrdiff_t>(end)));
      next = end;
    }
    return;
  }
  // One pass of the old rows beside the affected keys, both in order: the old rows of each key replaced
  // by its new ones (which `found` holds in the same order), those between moved over whole. Each key's
  // place among the old rows is sought on from the last one's by strides that double, so that the rows
  // between are not each compared.
  std::vector<SettingProblem> merged;
  merged.reserve(problems_.size() + found.size());
  auto added = found.begin();
  const std::size_t rows = problems_.size();
  std::size_t from = 0;  // of problems_, the first row not yet moved or dropped
  for (const Affected& entry : affected) {
    const auto before = [&entry](const SettingProblem& problem) {
      return compareKeys(problem.key, entry.key) < 0;
    };
    std::size_t low = from;
    std::size_t high = from;
    for (std::size_t stride = 1; high < rows && before(problems_[high]); stride *= 2) {
      low = high + 1;
      high = std::min(rows, high + stride);
    }
    const auto begin = problems_.begin();
    const auto at = [&begin](std::size_t row) { return begin + static_cast<std::ptrdiff_t>(row); };
    const auto first = static_cast<std::size_t>(std::partition_point(at(low), at(high), before) - begin);
    merged.insert(merged.end(), std::make_move_iterator(at(from)), std::make_move_iterator(at(first)));
    from = first;
    while (from < rows && problems_[from].key == entry.key) ++from;
    for (; added != found.end() && added->key == entry.key; ++added) merged.push_back(std::move(*added));
  }
  merged.insert(merged.end(), std::make_move_iterator(problems_.begin() + static_cast<std::ptrdiff_t>(from)),
                std::make_move_iterator(problems_.end()));
  problems_.swap(merged);
}

}  // namespace trellwick
