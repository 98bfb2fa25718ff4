#include "document/vmx_editor.h"

#include "document/document_alerts.h"
#include "document/preset_outlets.h"
#include "model/vmx_format.h"
#include "platform/appkit/class_registry.h"
#include "platform/appkit/save_panel.h"
#include "presets/preset_settings.h"

// See document/CMakeLists.txt: the symbol that keeps this file, and the registration below, linked.
extern "C" {
extern const int trellwickVMXEditorClass;
const int trellwickVMXEditorClass = 1;
}

namespace trellwick {
namespace {

// The reader's two modal operations, made from the platform's alerts.
class DocumentReaderAlerts final : public ReaderAlerts {
 public:
  void showMessage(const Text& messageText, const Text& informativeText) override {
    runMessageAlert(messageText, informativeText);
  }
  int askQuestion(const Text& messageText, const Text& defaultButton, const Text& alternateButton,
                  const Text& informativeText) override {
    return runQuestionAlert(messageText, defaultButton, alternateButton, informativeText);
  }
};

PresetOutlets::Buttons presetButtonsOf(const VMXEditor& editor) {
  return {.preconfigBIOSDelay = editor.preconfigBIOSDelay,
          .preconfigVNCServer = editor.preconfigVNCServer,
          .preconfigAutoAnswer = editor.preconfigAutoAnswer,
          .preconfigParavirt = editor.preconfigParavirt,
          .preconfigAbsMouse = editor.preconfigAbsMouse,
          .preconfigCLIHLT = editor.preconfigCLIHLT,
          .preconfigBufferedIO = editor.preconfigBufferedIO,
          .preconfigUSBDebug = editor.preconfigUSBDebug,
          .preconfigUSBHID = editor.preconfigUSBHID};
}

}  // namespace

VMXEditor::VMXEditor() {
  setHasUndoManager(false);
  bindOutlet("tabView", tabView);
  bindOutlet("editNewKey", editNewKey);
  bindOutlet("editNewValue", editNewValue);
  bindOutlet("editTable", editTable);
  bindOutlet("preconfigAbsMouse", preconfigAbsMouse);
  bindOutlet("preconfigAutoAnswer", preconfigAutoAnswer);
  bindOutlet("preconfigBIOSDelay", preconfigBIOSDelay);
  bindOutlet("preconfigCLIHLT", preconfigCLIHLT);
  bindOutlet("preconfigParavirt", preconfigParavirt);
  bindOutlet("preconfigVNCServer", preconfigVNCServer);
  bindOutlet("preconfigBufferedIO", preconfigBufferedIO);
  bindOutlet("preconfigUSBDebug", preconfigUSBDebug);
  bindOutlet("preconfigUSBHID", preconfigUSBHID);
  registerAction("clickTableAction:", &VMXEditor::clickTableAction);
  registerAction("editAddNewLine:", &VMXEditor::editAddNewLine);
  registerAction("editDeleteSelectedLine:", &VMXEditor::editDeleteSelectedLine);
  registerAction("preconfigChangeSettings:", &VMXEditor::preconfigChangeSettings);
}

VMXEditor::~VMXEditor() = default;

std::string VMXEditor::windowNibName() const { return "VMXEditor"; }

const Text* VMXEditor::ithKey(std::int64_t position) const { return vmxKeyValues.ithKey(position); }

void VMXEditor::preconfigReadSettings() {
  PresetOutlets outlets(presetButtonsOf(*this));
  readPresetSettings(vmxKeyValues, outlets.popUps());
}

void VMXEditor::windowControllerDidLoadNib(WindowController& windowController) {
  Document::windowControllerDidLoadNib(windowController);
  editTable->setDataSource(this);
  editTable->reloadData();
  tabView->setDelegate(this);
  editTable->setAction("clickTableAction:");
  preconfigReadSettings();
}

std::optional<std::string> VMXEditor::dataOfType(const std::string&, Error*) { return vmxData(vmxKeyValues); }

bool VMXEditor::readFromData(std::string_view data, const std::string&, Error* error) {
  DocumentReaderAlerts alerts;
  return readVMXData(data, vmxKeyValues, alerts, error);
}

void VMXEditor::preconfigChangeSettings(Control*) {
  PresetOutlets outlets(presetButtonsOf(*this));
  applyPresetSettings(vmxKeyValues, outlets.popUps(), [this] { updateChangeCount(NSChangeDone); });
}

void VMXEditor::tabViewDidSelectTabViewItem(TabView&, int) {
  preconfigReadSettings();
  editTable->reloadData();
}

bool VMXEditor::prepareSavePanel(SavePanel& savePanel) {
  savePanel.setTreatsFilePackagesAsDirectories(true);
  return true;
}

TRELLWICK_REGISTER_CLASS(VMXEditor);

}  // namespace trellwick
