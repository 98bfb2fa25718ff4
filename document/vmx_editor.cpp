#include "document/vmx_editor.h"

#include <cstddef>

#include "document/document_alerts.h"
#include "model/vmx_format.h"
#include "platform/appkit/save_panel.h"
#include "platform/appkit/window_controller.h"

namespace trellwick {

VMXEditor::VMXEditor() {
  bindOutlet("tabView", tabView);
  bindOutlet("editNewKey", editNewKey);
  bindOutlet("editNewValue", editNewValue);
  bindOutlet("editTable", editTable);
  bindOutlet("entryFilter", entryFilter);
  bindOutlet("entryFilterCount", entryFilterCount);
  for (std::size_t i = 0; i < kPresets.size(); ++i)
    bindOutlet(std::string(kPresets[i].outlet), presetPopUps[i]);
  registerAction("clickTableAction:", &VMXEditor::clickTableAction);
  registerAction("editAddNewLine:", &VMXEditor::editAddNewLine);
  registerAction("editDeleteSelectedLine:", &VMXEditor::editDeleteSelectedLine);
  registerAction("preconfigChangeSettings:", &VMXEditor::preconfigChangeSettings);
  registerAction("filterEntries:", &VMXEditor::filterEntries);
}

std::string VMXEditor::windowNibName() const { return "VMXEditor"; }

const TextView* VMXEditor::ithKey(EntryIndex position) const { return vmxKeyValues.ithKey(position); }

void VMXEditor::preconfigReadSettings() {
  const PresetPositions positions = readPresetPositions(vmxKeyValues);
  for (std::size_t i = 0; i < presetPopUps.size(); ++i) presetPopUps[i]->selectItemAtIndex(positions[i]);
}

void VMXEditor::windowControllerDidLoadNib(WindowController& windowController) {
  Document::windowControllerDidLoadNib(windowController);
  editTable->setDataSource(this);
  // The Key column fits its keys, as far as that leaves the Value column most of the width.
  editTable->sizeColumnToFitContents(0, 0.4);
  reloadTable();
  tabView->setDelegate(this);
  editTable->setAction("clickTableAction:");
  preconfigReadSettings();
  if (readEncoding_ != "UTF-8")
    windowController.setStatusText(u"Read as " + fromUTF8(readEncoding_) + u"; saving writes UTF-8");
}

std::optional<std::string> VMXEditor::dataOfType(const std::string&, Error*) {
  // The file is written as UTF-8; a file that says otherwise would be read back wrongly.
  if (misstatesItsEncoding(vmxKeyValues)) {
    noteSelectedEntry();
    vmxKeyValues.setObject(Text(kUTF8EncodingValue), Text(kEncodingKey));
    reloadTableKeepingSelectedEntry();
    updateChangeCount(NSChangeDone);
  }
  return vmxData(vmxKeyValues);
}

bool VMXEditor::readFromData(std::string_view data, const std::string&, Error* error) {
  KeyValueStore store;
  const VMXReadResult result =
      readVMXData(data, store, [this](TextView line) { return askToIgnoreUnrecognizedLine(this, line); });
  if (result.outcome == VMXReadResult::kRead) {
    vmxKeyValues = std::move(store);
    readEncoding_ = result.encoding;
    return true;
  }
  showReadFailure(this, result);
  // The user has been told; the platform adds no message of its own for this error.
  if (error) *error = Error::userCancelled();
  return false;
}

std::uint64_t VMXEditor::largestFileSize(const std::string&) const { return largestVMXDataSize(); }

void VMXEditor::refuseTooBigFile(std::uint64_t, const std::string&, Error* error) {
  showReadFailure(this, {VMXReadResult::kTooBig});
  if (error) *error = Error::userCancelled();
}

void VMXEditor::preconfigChangeSettings(Control*) {
  PresetPositions positions{};
  for (std::size_t i = 0; i < presetPopUps.size(); ++i) positions[i] = presetPopUps[i]->indexOfSelectedItem();
  noteSelectedEntry();  // the table shows the store as it was until its next reload
  for (bool wrote : applyPresetPositions(vmxKeyValues, positions)) {
    if (wrote) updateChangeCount(NSChangeDone);
  }
}

void VMXEditor::tabViewDidSelectTabViewItem(TabView&, int) {
  preconfigReadSettings();
  reloadTableKeepingSelectedEntry();
}

bool VMXEditor::prepareSavePanel(SavePanel& savePanel) {
  savePanel.setTreatsFilePackagesAsDirectories(true);
  return true;
}

}  // namespace trellwick
