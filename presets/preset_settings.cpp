#include "presets/preset_settings.h"

#include <array>
#include <cstddef>

namespace trellwick {
namespace {

bool sameValue(TextView a, TextView b) { return caseInsensitiveCompare(a, b) == 0; }

enum class Scheme { kBIOSDelay, kVNCServer, kGeneric };

// One preset pop-up: its outlet, its key (for VNC the enabled key; port and password go with it),
// the default of a generic key, and its place in the read and in the apply.
struct PresetRow {
  int readStep;
  int applyStep;
  PopUp* PresetPopUps::*outlet;
  TextView key;
  bool defaultValue;  // the BIOS delay's default, "0", belongs to its scheme
  Scheme scheme;
};

// In the order of the read.
constexpr std::array<PresetRow, 9> kPresetRows = {{
    {1, 1, &PresetPopUps::preconfigBIOSDelay, kBIOSBootDelayKey, false, Scheme::kBIOSDelay},
    {2, 4, &PresetPopUps::preconfigVNCServer, kVNCEnabledKey, false, Scheme::kVNCServer},
    {3, 2, &PresetPopUps::preconfigAutoAnswer, kAutoAnswerKey, false, Scheme::kGeneric},
    {4, 3, &PresetPopUps::preconfigParavirt, kParavirtKey, false, Scheme::kGeneric},
    {5, 5, &PresetPopUps::preconfigAbsMouse, kAbsMouseKey, true, Scheme::kGeneric},
    {6, 6, &PresetPopUps::preconfigCLIHLT, kCLIHLTKey, false, Scheme::kGeneric},
    {7, 7, &PresetPopUps::preconfigBufferedIO, kBufferedIOKey, false, Scheme::kGeneric},
    {8, 8, &PresetPopUps::preconfigUSBDebug, kUSBDebugKey, false, Scheme::kGeneric},
    {9, 9, &PresetPopUps::preconfigUSBHID, kUSBHIDKey, false, Scheme::kGeneric},
}};

constexpr bool stepsAreInOrder() {
  std::array<bool, kPresetRows.size() + 1> applied{};
  for (std::size_t i = 0; i < kPresetRows.size(); ++i) {
    const int step = kPresetRows[i].applyStep;
    if (kPresetRows[i].readStep != static_cast<int>(i) + 1) return false;
    if (step < 1 || step > static_cast<int>(kPresetRows.size()) || applied[step]) return false;
    applied[step] = true;
  }
  return true;
}
static_assert(stepsAreInOrder(), "rows in read order, each apply step once");

int genericPosition(const Text* value, bool defaultValue) {
  if (!value) return defaultValue ? PRECONFIG_GENERIC_TRUE : PRECONFIG_GENERIC_FALSE;
  if (sameValue(*value, kTrueValue)) return PRECONFIG_GENERIC_TRUE;
  if (sameValue(*value, kFalseValue)) return PRECONFIG_GENERIC_FALSE;
  return PRECONFIG_GENERIC_OTHER;
}

int biosDelayPosition(const KeyValueStore& store) {
  const Text* value = store.objectForKey(Text(kBIOSBootDelayKey));
  if (!value) return PRECONFIG_BIOS_DELAY_0;
  for (std::size_t position = 0; position < kBIOSDelayValues.size(); ++position) {
    if (sameValue(*value, kBIOSDelayValues[position])) return static_cast<int>(position);
  }
  return PRECONFIG_BIOS_DELAY_OTHER;
}

bool passwordIsSet(const Text* password) {
  return password && !password->empty() && !sameValue(*password, kQuotedEmptyValue);
}

bool portIsSet(const Text* port) { return port && !sameValue(*port, kZeroPortValue); }

int vncPosition(const KeyValueStore& store) {
  if (passwordIsSet(store.objectForKey(Text(kVNCPasswordKey)))) return PRECONFIG_VNC_SERVER_OTHER;
  if (portIsSet(store.objectForKey(Text(kVNCPortKey)))) return PRECONFIG_VNC_SERVER_OTHER;
  const Text* enabled = store.objectForKey(Text(kVNCEnabledKey));
  if (!enabled) return PRECONFIG_VNC_SERVER_DISABLED;
  if (sameValue(*enabled, kTrueValue)) return PRECONFIG_VNC_SERVER_ENABLED;
  if (sameValue(*enabled, kFalseValue)) return PRECONFIG_VNC_SERVER_DISABLED;
  return PRECONFIG_VNC_SERVER_OTHER;
}

bool changeBIOSDelay(KeyValueStore& store, const PopUp& popUp) {
  const int position = popUp.indexOfSelectedItem();
  if (position < PRECONFIG_BIOS_DELAY_0 || position > PRECONFIG_BIOS_DELAY_10000) return false;
  const TextView newValue = kBIOSDelayValues[static_cast<std::size_t>(position)];
  const Text* stored = store.objectForKey(Text(kBIOSBootDelayKey));
  const TextView current = stored ? TextView(*stored) : kBIOSDelayValues[PRECONFIG_BIOS_DELAY_0];
  if (sameValue(current, newValue)) return false;
  store.setObject(Text(newValue), Text(kBIOSBootDelayKey));
  return true;
}

bool changeVNCServer(KeyValueStore& store, PopUp& popUp) {
  if (!PreconfigChangeGenericBoolSetting(store, &popUp, Text(kVNCEnabledKey), false)) return false;
  if (popUp.indexOfSelectedItem() == PRECONFIG_VNC_SERVER_ENABLED) {
    // Enabling starts from no port and no password, whatever was stored before.
    store.setObject(Text(kZeroPortValue), Text(kVNCPortKey));
    store.setObject(Text(kQuotedEmptyValue), Text(kVNCPasswordKey));
  }
  return true;
}

void readRow(const PresetRow& row, const KeyValueStore& store, PopUp& popUp) {
  switch (row.scheme) {
    case Scheme::kBIOSDelay:
      popUp.selectItemAtIndex(biosDelayPosition(store));
      break;
    case Scheme::kVNCServer:
      popUp.selectItemAtIndex(vncPosition(store));
      break;
    case Scheme::kGeneric:
      PreconfigReadGenericBoolSetting(store, &popUp, Text(row.key), row.defaultValue);
      break;
  }
}

bool applyRow(const PresetRow& row, KeyValueStore& store, PopUp& popUp) {
  switch (row.scheme) {
    case Scheme::kBIOSDelay:
      return changeBIOSDelay(store, popUp);
    case Scheme::kVNCServer:
      return changeVNCServer(store, popUp);
    case Scheme::kGeneric:
      return PreconfigChangeGenericBoolSetting(store, &popUp, Text(row.key), row.defaultValue);
  }
  return false;
}

}  // namespace

void PreconfigReadGenericBoolSetting(const KeyValueStore& store, PopUp* popUp, const Text& key,
                                     bool defaultValue) {
  if (!popUp) return;
  popUp->selectItemAtIndex(genericPosition(store.objectForKey(key), defaultValue));
}

bool PreconfigChangeGenericBoolSetting(KeyValueStore& store, PopUp* popUp, const Text& key,
                                       bool defaultValue) {
  if (!popUp) return false;
  const Text* stored = store.objectForKey(key);
  TextView newValue;
  switch (popUp->indexOfSelectedItem()) {
    case PRECONFIG_GENERIC_FALSE:
      newValue = kFalseValue;
      break;
    case PRECONFIG_GENERIC_TRUE:
      newValue = kTrueValue;
      break;
    default:
      return false;
  }
  const TextView current = stored ? TextView(*stored) : (defaultValue ? kTrueValue : kFalseValue);
  if (sameValue(current, newValue)) return false;  // another letter case stays as stored
  store.setObject(Text(newValue), key);
  return true;
}

void readPresetSettings(const KeyValueStore& store, const PresetPopUps& popUps) {
  for (const PresetRow& row : kPresetRows) {
    if (PopUp* popUp = popUps.*row.outlet) readRow(row, store, *popUp);
  }
}

void applyPresetSettings(KeyValueStore& store, const PresetPopUps& popUps, const ChangeSink& noteChange) {
  for (int step = 1; step <= static_cast<int>(kPresetRows.size()); ++step) {
    for (const PresetRow& row : kPresetRows) {
      if (row.applyStep != step) continue;
      PopUp* popUp = popUps.*row.outlet;
      if (popUp && applyRow(row, store, *popUp)) noteChange();
    }
  }
}

}  // namespace trellwick
