#pragma once

// A modal alert over QMessageBox. Texts show as plain text. The first button added is the default
// (Return answers it); Escape answers the button titled "Cancel", else the alternate button of
// alertWithMessageText, else a lone button.

#include <memory>
#include <vector>

#include "platform/foundation/text.h"

class QMessageBox;

namespace trellwick {

// Answers of runModal for buttons added with addButtonWithTitle, in the order added.
inline constexpr int NSAlertFirstButtonReturn = 1000;
inline constexpr int NSAlertSecondButtonReturn = 1001;
inline constexpr int NSAlertThirdButtonReturn = 1002;

// Answers of runModal for an alert made by alertWithMessageText.
inline constexpr int NSAlertDefaultReturn = 1;
inline constexpr int NSAlertAlternateReturn = 0;
inline constexpr int NSAlertOtherReturn = -1;

enum AlertStyle { NSWarningAlertStyle = 0, NSInformationalAlertStyle = 1 };

class Alert {
 public:
  Alert();
  ~Alert();
  Alert(const Alert&) = delete;
  Alert& operator=(const Alert&) = delete;

  // An alert whose runModal answers NSAlertDefaultReturn, NSAlertAlternateReturn or NSAlertOtherReturn.
  // An empty default button title gives "OK"; an empty alternate or other title adds no such button.
  static std::unique_ptr<Alert> alertWithMessageText(TextView messageText, TextView defaultButton,
                                                     TextView alternateButton, TextView otherButton,
                                                     TextView informativeText);

  void setAlertStyle(AlertStyle style) { style_ = style; }
  void setMessageText(TextView text) { messageText_ = Text(text); }
  void setInformativeText(TextView text) { informativeText_ = Text(text); }
  const Text& informativeText() const { return informativeText_; }

  // Adds a button to the right of (after) those already added. With none added the alert shows "OK".
  void addButtonWithTitle(TextView title);

  // Shows the alert and holds the event loop until the user answers. A text of more than 2,000
  // characters shows its first and last thousand around an ellipsis.
  int runModal();

 private:
  AlertStyle style_ = NSWarningAlertStyle;
  Text messageText_;
  Text informativeText_;
  std::vector<Text> buttons_;
  bool legacyAnswers_ = false;  // made by alertWithMessageText
};

}  // namespace trellwick
