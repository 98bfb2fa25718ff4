#include "bench/vmx_generator.h"

#include <array>
#include <random>
#include <string_view>

namespace trellwick::bench {

namespace {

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
  if (setting == "present" || setting == "startConnected" || setting == "redo")
    return random() % 4 ? "\"TRUE\"" : "\"FALSE\"";
  if (setting == "fileName") return "\"disks/volume-" + std::to_string(index) + "-flat.vmdk\"";
  if (setting == "generatedAddress") {
    static constexpr char hex[] = "0123456789abcdef";
    std::string mac = "\"00:50:56";
    for (int i = 0; i < 3; ++i) {
      mac += ':';
      mac += hex[random() % 16];
      mac += hex[random() % 16];
    }
    return mac + "\"";
  }
  if (setting == "virtualDev") return random() % 2 ? "\"vmxnet3\"" : "\"e1000e\"";
  const bool number = setting == "pciSlotNumber" || setting == "functions";
  std::string value = number ? "\"" : "\"auto-";
  value += std::to_string(random() % (number ? 256 : 1000));
  value += '"';
  return value;
}

// The families beyond ASCII: names that fold (Σ and final ς, É, Д, Ö) beside ones that do not (kana,
// kanji), so that the caseless forms differ from the keys.
constexpr std::array<Family, 5> kFamiliesBeyondASCII = {{
    {"Σειριακός", "", {"παρών", "Τύπος", "όνομαΑρχείου", "σύνδεσηΣτην", "αυτόματος", "Ρυθμός"}},
    {"ディスク", ":", {"存在", "ファイル名", "デバイス種別", "書き込み", "モード", "再実行"}},
    {"Сетевой", "", {"присутствует", "Устройство", "ТипСвязи", "адрес", "Слот", "Автомат"}},
    {"Périphérique", ":", {"présent", "Fichier", "ÉtatInitial", "détection", "clientÀDistance", "Mode"}},
    {"Brücke日本", "", {"vorhanden", "GERÄT", "Funktionen", "Steckplatz", "GeräteTyp", "Heißstecken"}},
}};

constexpr std::array<std::string_view, 12> kTopLevelBeyondASCII = {"config.version = \"8\"",
                                                                   "表示名 = \"é日本の構築サーバー\"",
                                                                   "Gastsystem = \"Débian-12\"",
                                                                   "Speicher = \"8192\"",
                                                                   "ΠΡΟΣΟΧΗ = \"Ναι\"",
                                                                   "Straße = \"Hauptstraße 1\"",
                                                                   "İstanbul.saat = \"TRUE\"",
                                                                   "uuid.作成 = \"créer\"",
                                                                   "Émulateur.souris = \"Vrai\"",
                                                                   "Ελληνικά.Σοφός = \"σοφός\"",
                                                                   "絵文字 = \"\xF0\x9F\x98\x80\"",
                                                                   "Москва.время = \"Да\""};

std::string valueBeyondASCII(const Family&, std::size_t setting, std::size_t index, std::mt19937& random) {
  switch (setting) {
    case 0:
      return random() % 4 ? "\"Ναι\"" : "\"Όχι\"";
    case 1:
      return "\"é日本-ディスク-" + std::to_string(index) + ".vmdk\"";
    case 2:
      return random() % 2 ? "\"Ψηφιακό-日本\"" : "\"Быстрый\"";
    default:
      return "\"é日本" + std::to_string(random() % 1000) + "\"";
  }
}

// The generator, over a table of families and the top-level settings: `value(family, setting, index, random)`
// gives the value of a family's setting by its number.
template <typename Value>
std::string generateFrom(std::size_t entries, const std::array<Family, 5>& families,
                         const std::array<std::string_view, 12>& topLevel, const Value& value) {
  std::mt19937 random(static_cast<unsigned>(entries));
  std::string text = "# A generated machine\n.encoding = \"UTF-8\"\n";
  std::size_t written = 1;
  for (std::size_t i = 0; i < topLevel.size() && written < entries; ++i, ++written) {
    text += topLevel[i];
    text += '\n';
  }
  // Devices in turn, each with its settings; the index grows until there are enough entries.
  for (std::size_t index = 0; written < entries; ++index) {
    for (const Family& family : families) {
      if (written >= entries) break;
      if (random() % 8 == 0) text += '\n';
      if (random() % 16 == 0) text += "# " + std::string(family.prefix) + " " + std::to_string(index) + "\n";
      std::string device(family.prefix);
      if (family.separator.empty()) {
        device += std::to_string(index);
      } else {
        device += std::to_string(index / 16);
        device += family.separator;
        device += std::to_string(index % 16);
      }
      for (std::size_t s = 0; s < family.settings.size(); ++s) {
        if (written >= entries) break;
        text += device;
        text += '.';
        text += family.settings[s];
        text += " = ";
        text += value(family, s, index, random);
        text += '\n';
        ++written;
      }
    }
  }
  return text;
}

}  // namespace

std::string generateVMXBeyondASCII(std::size_t entries) {
  return generateFrom(entries, kFamiliesBeyondASCII, kTopLevelBeyondASCII, valueBeyondASCII);
}

std::string generateVMX(std::size_t entries) {
  return generateFrom(entries, kFamilies, kTopLevel,
                      [](const Family& family, std::size_t setting, std::size_t index, std::mt19937& random) {
                        return valueFor(family.settings[setting], index, random);
                      });
}

}  // namespace trellwick::bench
