/*
 * Builds the text of a synthetic machine configuration in one pass, appending to a single string.
 * A fixed head comes first, then `generateVMX` walks the family table once per index, and
 * `valueFor` picks a value that suits each setting's name. One random generator is passed through
 * the whole run, so adding, removing or reordering a draw changes the text after it.
 */
#include "bench/vmx_generator.h"

#include <array>
#include <random>
#include <string_view>

namespace trellwick::bench {

namespace {

// An empty `separator` means the index follows the prefix as one number; otherwise it is split
// into two numbers around the separator.
struct Family {
  std::string_view prefix;  // the device name before its index
  std::string_view separator;
  std::array<std::string_view, 6> settings;
};

constexpr std::array<Family, 5> kFamilies = {{
    {"ethernet",
     "",
     {"present", "virtualDev", "connectionType", "addressType", "generatedAddress", "pciSlotNumber"}},
    {"scsi", ":", {"present", "fileName", "deviceType", "redo", "mode", "writeThrough"}},
    {"sata", ":", {"present", "fileName", "deviceType", "startConnected", "autodetect", "clientDevice"}},
    {"serial", "", {"present", "fileType", "fileName", "yieldOnMsrRead", "startConnected", "tryNoRxLoss"}},
    {"pciBridge", "", {"present", "virtualDev", "functions", "pciSlotNumber", "deviceType", "allowHotPlug"}},
}};

constexpr std::array<std::string_view, 12> kTopLevel = {"config.version = \"8\"",
                                                        "virtualHW.version = \"19\"",
                                                        "displayName = \"Build server\"",
                                                        "guestOS = \"debian12-64\"",
                                                        "memsize = \"8192\"",
                                                        "numvcpus = \"4\"",
                                                        "bios.bootDelay = \"2000\"",
                                                        "vmmouse.present = \"TRUE\"",
                                                        "msg.autoAnswer = \"TRUE\"",
                                                        "RemoteDisplay.vnc.enabled = \"FALSE\"",
                                                        "tools.syncTime = \"TRUE\"",
                                                        "uuid.action = \"create\""};

std::string valueFor(std::string_view setting, std::size_t index, std::mt19937& random) {
  // Three draws in four give TRUE.
  if (setting == "present" || setting == "startConnected" || setting == "redo")
    return random() % 4 ? "\"TRUE\"" : "\"FALSE\"";
  if (setting == "fileName") return "\"disks/volume-" + std::to_string(index) + "-flat.vmdk\"";
  if (setting == "generatedAddress") {
    static constexpr char hex[] = "0123456789abcdef";
    std::string mac = "\"00:50:56";
    // Each digit is appended by its own statement, which fixes the order of the draws.
    for (int i = 0; i < 3; ++i) {
      mac += ':';
      mac += hex[random() % 16];
      mac += hex[random() % 16];
    }
    return mac + "\"";
  }
  if (setting == "virtualDev") return random() % 2 ? "\"vmxnet3\"" : "\"e1000e\"";
  // Numbers run from 0 to 255; settings without a case of their own get `auto-0` to `auto-999`.
  const bool number = setting == "pciSlotNumber" || setting == "functions";
  std::string value = number ? "\"" : "\"auto-";
  value += std::to_string(random() % (number ? 256 : 1000));
  value += '"';
  return value;
}

}  // namespace

std::string generateVMX(std::size_t entries, bool beyondASCII) {
  constexpr std::string_view kBeyondASCII = "\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC";
  // The engine's sequence is set by the C++ standard and reduced with `%`, not a library
  // distribution, so the text does not depend on the standard library.
  std::mt19937 random(static_cast<unsigned>(entries));
  std::string text = "# A generated machine\n.encoding = \"UTF-8\"\n";
  // Starts at 1 for the `.encoding` line, which is written even when `entries` is 0. With 20
  // entries, the 12 top-level settings bring the count to 13, `ethernet0` to 19, and
  // `scsi0:0.present` is the last.
  std::size_t written = 1;
  for (std::size_t i = 0; i < kTopLevel.size() && written < entries; ++i, ++written) {
    text += kTopLevel[i];
    text += '\n';
  }
  // Devices in turn, each with its settings; the index grows until there are enough entries.
  for (std::size_t index = 0; written < entries; ++index) {
    for (const Family& family : kFamilies) {
      // Stops before the draws below, so no blank line or comment trails the last setting.
      if (written >= entries) break;
      if (random() % 8 == 0) text += '\n';
      if (random() % 16 == 0) text += "# " + std::string(family.prefix) + " " + std::to_string(index) + "\n";
      std::string device(family.prefix);
      if (family.separator.empty()) {
        device += std::to_string(index);
      } else {
        // Index 35 gives `scsi2:3`; quotient and remainder together differ for every index, which
        // keeps the keys distinct.
        device += std::to_string(index / 16);
        device += family.separator;
        device += std::to_string(index % 16);
      }
      if (beyondASCII) device += kBeyondASCII;
      for (const std::string_view setting : family.settings) {
        if (written >= entries) break;
        text += device;
        text += '.';
        text += setting;
        text += " = ";
        std::string value = valueFor(setting, index, random);
        // Position 1 is just inside the opening quote that every value starts with. No draw
        // depends on `beyondASCII`, so both forms have the same lines.
        if (beyondASCII) value.insert(1, kBeyondASCII);
        text += value;
        text += '\n';
        ++written;
      }
    }
  }
  return text;
}

}  // namespace trellwick::bench
