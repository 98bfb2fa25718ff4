#include "document/vmx_editor.h"

#include "document/document_alerts.h"
#include "document/preset_outlets.h"
#include "model/vmx_format.h"
#include "platform/appkit/save_panel.h"
#include "presets/preset_settings.h"

namespace trellwick {
namespace {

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
  KeyValueStore store;
  const VMXReadResult result = readVMXData(data, store, askToIgnoreUnrecognizedLine);
  if (result.outcome == VMXReadResult::kRead) {
    vmxKeyValues = std::move(store);
    return true;
  }
  showReadFailure(result);
  // The user has been told; the platform adds no message of its own for this error.
  if (error) *error = Error::userCancelled();
  return false;
}

std::uint64_t VMXEditor::largestFileSize(const std::string&) const { return largestVMXDataSize(); }

void VMXEditor::refuseTooBigFile(std::uint64_t, const std::string&, Error* error) {
  showReadFailure({VMXReadResult::kTooBig});
  if (error) *error = Error::userCancelled();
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

}  // namespace trellwick
