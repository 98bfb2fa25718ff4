#pragma once

// The mapping, both ways, between the store's entries and the positions of the nine preset pop-ups.
//
// Values are compared with caseInsensitiveCompare (a stored "true" matches "TRUE"; TRUE without its
// quotation marks matches neither "TRUE" nor "FALSE"); keys are looked up exactly. A missing key
// reads, and is compared before a write, as its default. Nothing here removes an entry.
//
// A null pop-up is skipped: nothing is selected on it, nothing is written for it and no change is
// noted. The document's outlets are null until its window has loaded.

#include <functional>

#include "model/key_value_store.h"
#include "platform/foundation/text.h"
#include "presets/pop_up.h"
#include "presets/preset_values.h"

namespace trellwick {

// The nine preset pop-ups of the document window, by the names of the document's outlets.
struct PresetPopUps {
  PopUp* preconfigBIOSDelay = nullptr;
  PopUp* preconfigVNCServer = nullptr;
  PopUp* preconfigAutoAnswer = nullptr;
  PopUp* preconfigParavirt = nullptr;
  PopUp* preconfigAbsMouse = nullptr;
  PopUp* preconfigCLIHLT = nullptr;
  PopUp* preconfigBufferedIO = nullptr;
  PopUp* preconfigUSBDebug = nullptr;
  PopUp* preconfigUSBHID = nullptr;
};

// Called once for each setting written: the document's updateChangeCount with ChangeDone.
// Must not be empty.
using ChangeSink = std::function<void()>;

// Selects on `popUp` the PRECONFIG_GENERIC position of `key`'s value: TRUE for "TRUE", FALSE for
// "FALSE", OTHER for anything else; an absent key reads as `defaultValue`.
void PreconfigReadGenericBoolSetting(const KeyValueStore& store, PopUp* popUp, const Text& key,
                                     bool defaultValue);

// Writes "FALSE" or "TRUE" to `key` for the pop-up's position FALSE or TRUE, unless the current
// value (the stored one, or `defaultValue` when the key is absent) already equals it. True when it
// wrote. Any other position, -1 included, writes nothing.
bool PreconfigChangeGenericBoolSetting(KeyValueStore& store, PopUp* popUp, const Text& key,
                                       bool defaultValue);

// Sets all nine pop-ups from the store: the BIOS delay, then VNC, then the seven generic pop-ups.
void readPresetSettings(const KeyValueStore& store, const PresetPopUps& popUps);

// Applies all nine pop-ups to the store, in the order BIOS delay, auto-answer, paravirtual, VNC,
// absolute mouse, CLI/HLT, unbuffered disk, USB analyzer, USB HID, calling `noteChange` right after
// each setting written: from none to nine times. The VNC setting may write three keys (enabling it
// also writes port "0" and password "") and counts once. The pop-ups keep the positions they had.
void applyPresetSettings(KeyValueStore& store, const PresetPopUps& popUps, const ChangeSink& noteChange);

}  // namespace trellwick
