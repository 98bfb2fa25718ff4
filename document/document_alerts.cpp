#include "document/document_alerts.h"

#include "platform/appkit/alert.h"

namespace trellwick {

void runMessageAlert(TextView messageText, TextView informativeText) {
  Alert alert;
  alert.setMessageText(messageText);
  alert.setInformativeText(informativeText);
  alert.runModal();
}

void runInformationalAlert(TextView messageText, TextView informativeText) {
  Alert alert;
  alert.setAlertStyle(NSInformationalAlertStyle);
  alert.setMessageText(messageText);
  alert.setInformativeText(informativeText);
  alert.runModal();
}

int runQuestionAlert(TextView messageText, TextView defaultButton, TextView alternateButton,
                     TextView informativeText) {
  std::unique_ptr<Alert> alert =
      Alert::alertWithMessageText(messageText, defaultButton, alternateButton, TextView(), informativeText);
  return alert->runModal();
}

}  // namespace trellwick
