#pragma once

// The mapping, both ways, between the store's entries and the positions of the nine preset pop-ups.
//
// Values are compared with caseInsensitiveCompare (a stored "true" matches "TRUE"; TRUE without its
// quotation marks matches neither "TRUE" nor "FALSE"); keys are looked up exactly. A missing key
// reads, and is compared before a write, as its default. Nothing here removes an entry.

#include <array>
#include <string_view>

#include "model/key_value_store.h"
#include "platform/foundation/text.h"
#include "presets/preset_values.h"

namespace trellwick {

// How a preset's positions stand for values: PRECONFIG_GENERIC, PRECONFIG_BIOS_DELAY or
// PRECONFIG_VNC_SERVER.
enum class PresetScheme { kGeneric, kBIOSDelay, kVNCServer };

struct Preset {
  // The objectName of the preset's pop-up in the window resource "VMXEditor".
  std::string_view outlet;
  // The key the preset reads and writes; for VNC the enabled key, which brings port and password.
  TextView key;
  PresetScheme scheme;
  // What an absent generic key reads as. The BIOS delay and VNC schemes have their own.
  bool defaultValue;
};

// The presets, in the order of the window's pop-ups. Position i of PresetPositions and of
// PresetsWritten belongs to row i.
inline constexpr std::array<Preset, 9> kPresets = {{
    {"preconfigBIOSDelay", kBIOSBootDelayKey, PresetScheme::kBIOSDelay, false},
    {"preconfigVNCServer", kVNCEnabledKey, PresetScheme::kVNCServer, false},
    {"preconfigAutoAnswer", kAutoAnswerKey, PresetScheme::kGeneric, false},
    {"preconfigParavirt", kParavirtKey, PresetScheme::kGeneric, false},
    {"preconfigAbsMouse", kAbsMouseKey, PresetScheme::kGeneric, true},
    {"preconfigCLIHLT", kCLIHLTKey, PresetScheme::kGeneric, false},
    {"preconfigBufferedIO", kBufferedIOKey, PresetScheme::kGeneric, false},
    {"preconfigUSBDebug", kUSBDebugKey, PresetScheme::kGeneric, false},
    {"preconfigUSBHID", kUSBHIDKey, PresetScheme::kGeneric, false},
}};

// One position for each row of kPresets: a value of the row's scheme, or -1 for none.
using PresetPositions = std::array<int, kPresets.size()>;

// For each row of kPresets, whether applying it wrote its setting. The VNC setting may write three
// keys and is one setting.
using PresetsWritten = std::array<bool, kPresets.size()>;

// The PRECONFIG_GENERIC position of `key`'s value: TRUE for "TRUE", FALSE for "FALSE", OTHER for
// anything else; an absent key reads as `defaultValue`.
int PreconfigReadGenericBoolSetting(const KeyValueStore& store, const Text& key, bool defaultValue);

// Writes "FALSE" or "TRUE" to `key` for `position` FALSE or TRUE, unless the current value (the
// stored one, or `defaultValue` when the key is absent) already equals it. True when it wrote. Any
// other position, -1 included, writes nothing.
bool PreconfigChangeGenericBoolSetting(KeyValueStore& store, int position, const Text& key,
                                       bool defaultValue);

// The position of every preset as the store stands.
PresetPositions readPresetPositions(const KeyValueStore& store);

// Writes each preset's setting for its position, where the store does not already hold it. A
// position outside the row's scheme, or one of its OTHER positions, writes nothing. Enabling VNC also
// writes port "0" and password "", whatever they were.
PresetsWritten applyPresetPositions(KeyValueStore& store, const PresetPositions& positions);

}  // namespace trellwick
