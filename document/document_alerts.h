#pragma once

// The document's modal alerts, made from the platform's Alert. Each holds the event loop until the
// user answers.

#include "model/vmx_format.h"
#include "platform/foundation/text.h"

namespace trellwick {

// An informational alert with the platform's single default button.
void runInformationalAlert(TextView messageText, TextView informativeText);

// The question about a line that is neither a comment nor a setting: "Ignore and Continue" (the
// default, true) or "Cancel" (false).
bool askToIgnoreUnrecognizedLine(TextView line);

// Tells the user why a read that gave `result` opened nothing. A cancelled read shows nothing more:
// the user has just answered the question.
void showReadFailure(const VMXReadResult& result);

}  // namespace trellwick
