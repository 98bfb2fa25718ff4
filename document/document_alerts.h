#pragma once

// The document's modal alerts, made from the platform's Alert. Each holds the event loop until the
// user answers.

#include "platform/foundation/text.h"

namespace trellwick {

// A message alert: message and informative text, no style set and no button added, so that it shows
// the platform's single default button.
void runMessageAlert(TextView messageText, TextView informativeText);

// The same with the informational style.
void runInformationalAlert(TextView messageText, TextView informativeText);

// A question with a default and an alternate button and no third one. The platform's answer: 1 for
// the default button.
int runQuestionAlert(TextView messageText, TextView defaultButton, TextView alternateButton,
                     TextView informativeText);

}  // namespace trellwick
