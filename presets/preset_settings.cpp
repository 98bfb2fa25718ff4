/*
 * Converts between stored text and pop-up positions in both directions. Reading and applying walk
 * kPresets row by row and pick a helper by the row's scheme, so index i means the same preset in
 * the table, the positions and the results. Every write goes through a comparison with the current
 * or default value first, and a false result means the store was left as it was.
 */
#include "presets/preset_settings.h"

#include <cstddef>

namespace trellwick {
namespace {

bool sameValue(TextView a, TextView b) { return caseInsensitiveCompare(a, b) == 0; }

int genericPosition(const TextView* value, bool defaultValue) {
  if (!value) return defaultValue ? PRECONFIG_GENERIC_TRUE : PRECONFIG_GENERIC_FALSE;
  if (sameValue(*value, kTrueValue)) return PRECONFIG_GENERIC_TRUE;
  if (sameValue(*value, kFalseValue)) return PRECONFIG_GENERIC_FALSE;
  return PRECONFIG_GENERIC_OTHER;
}

int biosDelayPosition(const KeyValueStore& store, const Text& key) {
  const TextView* value = store.objectForKey(key);
  if (!value) return PRECONFIG_BIOS_DELAY_0;
  // The array index is itself the enumeration value, so the order of kBIOSDelayValues must match
  // PRECONFIG_BIOS_DELAY. A stored "2000" matches at index 2, which is PRECONFIG_BIOS_DELAY_2000.
  for (std::size_t position = 0; position < kBIOSDelayValues.size(); ++position) {
    if (sameValue(*value, kBIOSDelayValues[position])) return static_cast<int>(position);
  }
  return PRECONFIG_BIOS_DELAY_OTHER;
}

bool passwordIsSet(const TextView* password) {
  // An absent password, an empty text and a pair of quotation marks all count as not set.
  return password && !password->empty() && !sameValue(*password, kQuotedEmptyValue);
}

bool portIsSet(const TextView* port) { return port && !sameValue(*port, kZeroPortValue); }

int vncPosition(const KeyValueStore& store, const Text& enabledKey) {
  // Password and port are tested before the enabled value and override it: a stored port "5901"
  // gives OTHER even when enabled is "FALSE".
  if (passwordIsSet(store.objectForKey(Text(kVNCPasswordKey)))) return PRECONFIG_VNC_SERVER_OTHER;
  if (portIsSet(store.objectForKey(Text(kVNCPortKey)))) return PRECONFIG_VNC_SERVER_OTHER;
  const TextView* enabled = store.objectForKey(enabledKey);
  if (!enabled) return PRECONFIG_VNC_SERVER_DISABLED;
  if (sameValue(*enabled, kTrueValue)) return PRECONFIG_VNC_SERVER_ENABLED;
  if (sameValue(*enabled, kFalseValue)) return PRECONFIG_VNC_SERVER_DISABLED;
  return PRECONFIG_VNC_SERVER_OTHER;
}

bool changeBIOSDelay(KeyValueStore& store, int position, const Text& key) {
  // This turns away -1 and OTHER (5) before the position is used as an index into the five values.
  if (position < PRECONFIG_BIOS_DELAY_0 || position > PRECONFIG_BIOS_DELAY_10000) return false;
  const TextView newValue = kBIOSDelayValues[static_cast<std::size_t>(position)];
  const TextView* stored = store.objectForKey(key);
  // An absent key counts as "0", so choosing position 0 for it writes nothing and the key stays
  // absent.
  const TextView current = stored ? TextView(*stored) : kBIOSDelayValues[PRECONFIG_BIOS_DELAY_0];
  if (sameValue(current, newValue)) return false;
  store.setObject(Text(newValue), key);
  return true;
}

bool changeVNCServer(KeyValueStore& store, int position, const Text& enabledKey) {
  // VNC positions 0 and 1 equal the generic FALSE and TRUE, so the generic writer can take the
  // position as it is. Port and password are reached only when the enabled value itself was
  // written.
  if (!PreconfigChangeGenericBoolSetting(store, position, enabledKey, false)) return false;
  if (position == PRECONFIG_VNC_SERVER_ENABLED) {
    // Enabling starts from no port and no password, whatever was stored before.
    store.setObject(Text(kZeroPortValue), Text(kVNCPortKey));
    store.setObject(Text(kQuotedEmptyValue), Text(kVNCPasswordKey));
  }
  return true;
}

int readPreset(const Preset& preset, const KeyValueStore& store) {
  const Text key(preset.key);
  switch (preset.scheme) {
    case PresetScheme::kBIOSDelay:
      return biosDelayPosition(store, key);
    case PresetScheme::kVNCServer:
      return vncPosition(store, key);
    case PresetScheme::kGeneric:
      return PreconfigReadGenericBoolSetting(store, key, preset.defaultValue);
  }
  // Each enumerator returns above; any other scheme value reads as no selection.
  return -1;
}

bool applyPreset(const Preset& preset, KeyValueStore& store, int position) {
  const Text key(preset.key);
  switch (preset.scheme) {
    case PresetScheme::kBIOSDelay:
      return changeBIOSDelay(store, position, key);
    case PresetScheme::kVNCServer:
      return changeVNCServer(store, position, key);
    case PresetScheme::kGeneric:
      return PreconfigChangeGenericBoolSetting(store, position, key, preset.defaultValue);
  }
  return false;
}

}  // namespace

int PreconfigReadGenericBoolSetting(const KeyValueStore& store, const Text& key, bool defaultValue) {
  return genericPosition(store.objectForKey(key), defaultValue);
}

bool PreconfigChangeGenericBoolSetting(KeyValueStore& store, int position, const Text& key,
                                       bool defaultValue) {
  TextView newValue;
  switch (position) {
    case PRECONFIG_GENERIC_FALSE:
      newValue = kFalseValue;
      break;
    case PRECONFIG_GENERIC_TRUE:
      newValue = kTrueValue;
      break;
    default:
      return false;
  }
  const TextView* stored = store.objectForKey(key);
  const TextView current = stored ? TextView(*stored) : (defaultValue ? kTrueValue : kFalseValue);
  if (sameValue(current, newValue)) return false;  // another letter case stays as stored
  store.setObject(Text(newValue), key);
  return true;
}

PresetPositions readPresetPositions(const KeyValueStore& store) {
  PresetPositions positions{};
  for (std::size_t i = 0; i < kPresets.size(); ++i) positions[i] = readPreset(kPresets[i], store);
  return positions;
}

PresetsWritten applyPresetPositions(KeyValueStore& store, const PresetPositions& positions) {
  // All entries start false; each row then stores its own result, so one unchanged preset does not
  // stop the rest.
  PresetsWritten written{};
  for (std::size_t i = 0; i < kPresets.size(); ++i)
    written[i] = applyPreset(kPresets[i], store, positions[i]);
  return written;
}

}  // namespace trellwick
