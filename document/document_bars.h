#pragma once

// What the window of a vmx document shows, in the bars above its tabs, about its file on disk:
//
// - changed by another program: the note "“NAME” was changed by another program." with Reload
//   ("reloadDocument:", which reads the file again) and Keep my version ("keepDocumentVersion:",
//   keepVersion), Reload the default button while the document has no unsaved changes, so that Return
//   takes it. A change the user chose to keep shows no more until the file changes again;
// - deleted or moved away: the warning "“NAME” was deleted or moved. Save writes it again." with
//   Save ("saveDocument:") and Close ("performClose:");
// - its virtual machine running: the warning "The virtual machine of “NAME” seems to be running. It
//   may overwrite your changes when it stops.", without buttons.
//
// A file as the document last read or saved it shows neither of the first two. The bars keep their
// handles here; the stack shows them, warnings above the note.

#include <string>

#include "platform/appkit/document.h"
#include "platform/appkit/message_bar_stack.h"
#include "platform/foundation/disk_state.h"

namespace trellwick {

class DocumentBars {
 public:
  // After a look at the file at `path`, which found it `found`, in the state `seen`; `edited` whether
  // the document has unsaved changes. With no stack (no window yet), only notes what was seen.
  void fileWasSeen(MessageBarStack* stack, const std::string& path, Document::FileOnDisk found,
                   const DiskState& seen, bool edited);
  // After a look at the machine of the file at `path`: whether it seems to be running.
  void machineWasSeen(MessageBarStack* stack, const std::string& path, bool running);
  // Keep my version: the note of the change goes, and the change as last seen shows no more.
  void keepVersion(MessageBarStack* stack);

 private:
  DiskState seen_;  // at the last look
  DiskState kept_;  // the change that the user chose to keep their version over
  MessageBarStack::Handle changed_;
  MessageBarStack::Handle gone_;
  MessageBarStack::Handle running_;
};

}  // namespace trellwick
