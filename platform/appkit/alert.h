#pragma once

// A modal alert over QMessageBox. Texts show as plain text. A new Alert shows one button, OK. One made
// by alertWithMessageText shows its default button, which Return answers, and, when it names them,
// an alternate button, which goes back changing nothing and which Escape answers, and an other
// button, which goes ahead and loses something (Don't Save). An alert with an other button but no
// alternate one has no answer that changes nothing: Escape then answers nothing, and the user picks
// one of the two. The buttons stand in the desktop's order for what they do, so their places may
// differ from the order they are named in; their answers do not.
//
// An alert about a document is modal to that document's window (other windows stay usable) and is
// titled with the name of the file it concerns; an alert about no window is modal to the whole
// application.

#include <memory>
#include <string>

#include "platform/appkit/error.h"
#include "platform/foundation/text.h"

class QMessageBox;

namespace trellwick {

class Document;

// Answers of runModal: the default button (the OK of a new Alert too), the alternate button, the
// other button.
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

  // An alert with these buttons: an empty default button title gives "OK"; an empty alternate or
  // other title adds no such button. An '&' in a title marks the next letter as the button's mnemonic
  // (Alt with that letter presses it); "&&" is an '&'.
  static std::unique_ptr<Alert> alertWithMessageText(TextView messageText, TextView defaultButton,
                                                     TextView alternateButton, TextView otherButton,
                                                     TextView informativeText);

  void setAlertStyle(AlertStyle style) { style_ = style; }
  // The button that Return presses, and that has the keyboard focus as the alert opens, by the answer
  // it gives (NSAlertDefaultReturn unless set): a question whose first answer is one to think twice
  // about gives Return to a safer one. The buttons keep their places.
  void setReturnKeyButton(int answer) { returnKeyButton_ = answer; }
  void setMessageText(TextView text) { messageText_ = Text(text); }
  void setInformativeText(TextView text) { informativeText_ = Text(text); }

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
  AlertStyle style_ = NSWarningAlertStyle;
  Text messageText_;
  Text informativeText_;
  Text defaultButton_ = u"OK";
  Text alternateButton_;  // empty: none
  Text otherButton_;      // empty: none
  int returnKeyButton_ = NSAlertDefaultReturn;
  Document* document_ = nullptr;
  std::string fileName_;
};

// `name` (a file's name) for the text of an alert, so that it shows whole on one line
// ("build-server.vmx" is not broken at its hyphen): a word joiner (U+2060, invisible and taking no
// room) stands at each other place where a line could break inside it, and its spaces are no-break
// spaces (U+00A0).
Text unbrokenName(TextView name);

// The name of the file at `path` (bytes), its folder left out, decoded as file names are shown (U+FFFD
// for a byte that does not decode), unbroken and in quotation marks: “name”.
Text quotedFileName(const std::string& path);

// What the not-enough-memory alert says under its message: what the user can do, and, after an edit
// or a save, that nothing was lost.
inline constexpr TextView kFreeMemoryAndRetry = u"Close other documents or programs and try again.";
inline constexpr TextView kFreeMemoryChangesKept =
    u"Close other documents or programs and try again. Your changes are kept.";

// Tells the user that an operation on the file at `path` ran out of memory and was not done: "There
// is not enough memory to " `operation` " “NAME”.", with `informativeText` under it (one of the two
// above, or more). `operation` is a verb phrase that the file's name completes ("open", "save",
// "undo the change in"). About `document` when there is one.
void runNotEnoughMemoryAlert(Document* document, const std::string& path, TextView operation,
                             TextView informativeText);

// The informative text of the not-enough-memory alert after `error`: its description, when it has
// one (what the operation needs and what the process could have), before `advice`.
Text notEnoughMemoryText(const Error& error, TextView advice);

}  // namespace trellwick
