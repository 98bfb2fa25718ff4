#pragma once

// A modal alert over QMessageBox. Texts show as plain text. The first button added is the default
// (Return answers it); Escape answers the button whose role is kCancel, else a lone button. The
// buttons stand in the desktop's order for their roles, so their places may differ from the order
// they were added in; their answers do not.
//
// An alert about a document is modal to that document's window (other windows stay usable) and is
// titled with the name of the file it concerns; an alert about no window is modal to the whole
// application.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/text.h"

class QMessageBox;

namespace trellwick {

class Document;

// Answers of runModal for buttons added with addButtonWithTitle, in the order added.
inline constexpr int NSAlertFirstButtonReturn = 1000;
inline constexpr int NSAlertSecondButtonReturn = 1001;
inline constexpr int NSAlertThirdButtonReturn = 1002;

// Answers of runModal for an alert made by alertWithMessageText.
inline constexpr int NSAlertDefaultReturn = 1;
inline constexpr int NSAlertAlternateReturn = 0;
inline constexpr int NSAlertOtherReturn = -1;

enum AlertStyle { NSWarningAlertStyle = 0, NSInformationalAlertStyle = 1 };

// What a button does, which decides its place among the others and which one Escape answers.
enum class AlertButtonRole {
  kAccept,       // goes ahead: Save, Ignore and Continue, OK
  kDestructive,  // goes ahead and loses something: Don't Save
  kCancel,       // goes back, changing nothing; Escape answers it
};

class Alert {
 public:
  Alert();
  ~Alert();
  Alert(const Alert&) = delete;
  Alert& operator=(const Alert&) = delete;

  // An alert whose runModal answers NSAlertDefaultReturn, NSAlertAlternateReturn or NSAlertOtherReturn.
  // An empty default button title gives "OK"; an empty alternate or other title adds no such button.
  // The default button accepts, the alternate cancels (Escape answers it), the other is destructive.
  static std::unique_ptr<Alert> alertWithMessageText(TextView messageText, TextView defaultButton,
                                                     TextView alternateButton, TextView otherButton,
                                                     TextView informativeText);

  void setAlertStyle(AlertStyle style) { style_ = style; }
  void setMessageText(TextView text) { messageText_ = Text(text); }
  void setInformativeText(TextView text) { informativeText_ = Text(text); }
  const Text& informativeText() const { return informativeText_; }

  // Adds a button after those already added. With none added the alert shows "OK". An '&' in the title
  // marks the next letter as the button's mnemonic (Alt with that letter presses it); "&&" is an '&'.
  void addButtonWithTitle(TextView title, AlertButtonRole role = AlertButtonRole::kAccept);

  // The document the alert is about: the alert is modal to its window when it has one (to the
  // application before its window is made) and is titled with its file's name, unless setFileName
  // names another file. While the alert shows, the document does not close: canCloseDocument answers
  // false. The document must outlive runModal.
  void setDocument(Document* document) { document_ = document; }
  // The file the alert is about, by the bytes of its path: its name, without the folder, titles the
  // alert, decoded as file names are shown.
  void setFileName(const std::string& path) { fileName_ = path; }

  // Shows the alert and holds the event loop until the user answers. A text of more than 2,000
  // characters shows its first and last thousand around an ellipsis.
  int runModal();

 private:
  struct Button {
    Text title;
    AlertButtonRole role;
  };

  AlertStyle style_ = NSWarningAlertStyle;
  Text messageText_;
  Text informativeText_;
  std::vector<Button> buttons_;
  Document* document_ = nullptr;
  std::string fileName_;
  bool legacyAnswers_ = false;  // made by alertWithMessageText
};

// `name` (a file's name) for the text of an alert, so that it shows whole on one line
// ("build-server.vmx" is not broken at its hyphen): a word joiner (U+2060, invisible and taking no
// room) stands at each other place where a line could break inside it, and its spaces are no-break
// spaces (U+00A0).
Text unbrokenName(TextView name);

// The name of the file at `path` (bytes), its folder left out, decoded as file names are shown (U+FFFD
// for a byte that does not decode), unbroken and in quotation marks: “name”.
Text quotedFileName(const std::string& path);

}  // namespace trellwick
