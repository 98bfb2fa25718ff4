#pragma once

// The positions of the three kinds of preset pop-up, and the keys and values they stand for.
// Values carry their quotation marks, as the file gives them: kTrueValue is six characters.

#include <array>

#include "platform/foundation/text.h"

namespace trellwick {

// The seven generic pop-ups: a key that is "FALSE" or "TRUE".
enum PRECONFIG_GENERIC : int {
  PRECONFIG_GENERIC_FALSE = 0,
  PRECONFIG_GENERIC_TRUE = 1,
  PRECONFIG_GENERIC_OTHER = 2,  // any other value; applying it writes nothing
};

// The BIOS boot delay pop-up, key kBIOSBootDelayKey.
enum PRECONFIG_BIOS_DELAY : int {
  PRECONFIG_BIOS_DELAY_0 = 0,
  PRECONFIG_BIOS_DELAY_1000 = 1,
  PRECONFIG_BIOS_DELAY_2000 = 2,
  PRECONFIG_BIOS_DELAY_5000 = 3,
  PRECONFIG_BIOS_DELAY_10000 = 4,
  PRECONFIG_BIOS_DELAY_OTHER = 5,  // any other value; applying it writes nothing
};

// The VNC pop-up, keys kVNCEnabledKey, kVNCPortKey and kVNCPasswordKey.
enum PRECONFIG_VNC_SERVER : int {
  PRECONFIG_VNC_SERVER_DISABLED = 0,
  PRECONFIG_VNC_SERVER_ENABLED = 1,
  PRECONFIG_VNC_SERVER_OTHER = 2,  // a password or a port set, or another enabled value; writes nothing
};

inline constexpr TextView kTrueValue = u"\"TRUE\"";
inline constexpr TextView kFalseValue = u"\"FALSE\"";
// Two quotation marks: the password written when VNC is enabled. Not the empty string.
inline constexpr TextView kQuotedEmptyValue = u"\"\"";
// The port written when VNC is enabled, and the port that counts as not set.
inline constexpr TextView kZeroPortValue = u"\"0\"";

// The value of each BIOS delay position, PRECONFIG_BIOS_DELAY_0 to PRECONFIG_BIOS_DELAY_10000.
// The first one also stands in for an absent key.
inline constexpr std::array<TextView, 5> kBIOSDelayValues = {u"\"0\"", u"\"1000\"", u"\"2000\"", u"\"5000\"",
                                                             u"\"10000\""};

// Keys are looked up exactly as written here; another letter case is another key.
inline constexpr TextView kBIOSBootDelayKey = u"bios.bootDelay";
inline constexpr TextView kVNCEnabledKey = u"RemoteDisplay.vnc.enabled";
inline constexpr TextView kVNCPortKey = u"RemoteDisplay.vnc.port";
inline constexpr TextView kVNCPasswordKey = u"RemoteDisplay.vnc.password";
inline constexpr TextView kAutoAnswerKey = u"msg.autoAnswer";
inline constexpr TextView kParavirtKey = u"vmi.present";
inline constexpr TextView kAbsMouseKey = u"vmmouse.present";
inline constexpr TextView kCLIHLTKey = u"gui.exitonCLIHLT";
inline constexpr TextView kBufferedIOKey = u"hard-disk.useUnbuffered";  // position 1 means unbuffered
inline constexpr TextView kUSBDebugKey = u"usb.analyzer.enable";
inline constexpr TextView kUSBHIDKey = u"usb.generic.allowHID";

}  // namespace trellwick
