#include "document/document_bars.h"

#include "platform/appkit/alert.h"
#include "platform/foundation/text.h"

namespace trellwick {

void DocumentBars::fileWasSeen(MessageBarStack* stack, const std::string& path, Document::FileOnDisk found,
                               const DiskState& seen, bool edited) {
  seen_ = seen;
  if (!stack) return;
  const Text name = quotedFileName(path);
  if (found == Document::FileOnDisk::kChanged && seen != kept_)
    stack->show(changed_,
                {.style = MessageBarStyle::kInformation,
                 .text = name + u" was changed by another program.",
                 .buttons = {{u"Re&load", "reloadDocument:"}, {u"Keep m&y version", "keepDocumentVersion:"}},
                 // None over unsaved changes: a Return meant for something else would replace them.
                 .defaultButton = edited ? -1 : 0});
  else
    stack->hide(changed_);
  if (found == Document::FileOnDisk::kGone)
    stack->show(gone_, {.style = MessageBarStyle::kWarning,
                        .text = name + u" was deleted or moved. Save writes it again.",
                        .buttons = {{u"&Save", "saveDocument:"}, {u"&Close", "performClose:"}}});
  else
    stack->hide(gone_);
}

void DocumentBars::machineWasSeen(MessageBarStack* stack, const std::string& path, bool running) {
  if (!stack) return;
  if (running)
    stack->show(running_, {.style = MessageBarStyle::kWarning,
                           .text = u"The virtual machine of " + quotedFileName(path) +
                                   u" seems to be running. It may overwrite your changes when it stops.",
                           .buttons = {}});
  else
    stack->hide(running_);
}

void DocumentBars::keepVersion(MessageBarStack* stack) {
  kept_ = seen_;
  if (stack) stack->hide(changed_);
}

}  // namespace trellwick
