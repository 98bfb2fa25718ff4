#pragma once

#include <cstddef>
#include <memory>

#include "platform/appkit/control.h"
#include "platform/appkit/responder.h"
#include "platform/foundation/text.h"

class QEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;

namespace trellwick {

// A one-line text field over QLineEdit. It holds texts of any length (QLineEdit cuts at 32,767
// characters by default) and sends its action, when it has one, on Return.
//
// While it has the keyboard focus it is the first responder of its window, and the editing commands
// act on its text as in any text editor: "undo:" and "redo:" its own typing, "cut:", "copy:",
// "paste:", "delete:" (the selected text) and "selectAll:". Each is enabled when it can act.
//
// A text longer than kLongestFieldText code units is held whole but shows by its beginning, read-only:
// QLineEdit takes seconds to lay out a line of many megabytes, at every change, and then shows none of
// it. The label that the widget's string property `noteLabel` names (a QLabel of the same window,
// hidden otherwise) then says so: "100,000,002 characters; the field shows the first 10,000. Typing or
// pasting replaces all of it." Such a text is never edited in part, where nothing could show what the
// edit did: a typed character, a paste, Backspace, Delete or the "delete:" command replaces all of it
// (by the character, the pasted text, nothing); Cut takes all of it to the clipboard; Copy with
// everything shown selected copies all of it, with a part selected that part. A paste that would make
// a shorter text longer than kLongestFieldText gives a field that shows a beginning too.
// stringValue() always gives the whole text.
class TextField : public Control, public Responder {
 public:
  static constexpr std::size_t kLongestFieldText = 10'000;

  TextField(QLineEdit* lineEdit, WindowController* windowController);
  ~TextField() override;

  // The field's whole text; an empty field gives the empty string. Valid until the text next changes
  // or is asked for again: a long text is not copied for the asking.
  const Text& stringValue() const;
  // The field's whole text as one immutable text: a long text is the very one the field holds, which
  // a later change of the field leaves as it is (the field takes new memory then); a short text is a
  // copy.
  std::shared_ptr<const Text> sharedStringValue() const;
  // Replaces the text; the field's own undo starts afresh.
  void setStringValue(TextView text);

  // Whether the field shows only the beginning of its text (and says so in its note).
  bool showsBeginningOnly() const { return beginningOnly_; }

  bool validateUserInterfaceItem(UserInterfaceItem& item) override;

  QLineEdit* lineEdit() const;

 protected:
  enum class SendsAction { onReturn, onEveryEdit };
  TextField(QLineEdit* lineEdit, WindowController* windowController, SendsAction sends);

 private:
  void undo(Control*);
  void redo(Control*);
  void cut(Control*);
  void copy(Control*);
  void paste(Control*);
  void deleteSelection(Control*);
  void selectAll(Control*);

  bool handleEvent(QEvent* event);
  bool handleKeyPress(QKeyEvent* key);
  // The user's edit gave `text`: the field takes it, and a field that acts on every edit sends.
  void takeEdit(TextView text);
  QLabel* noteLabel() const;

  SendsAction sends_;
  // The field's text as last asked, while it shows it all.
  mutable Text text_;
  // The whole text while the field shows only its beginning, null otherwise; shared with whoever asked
  // for it (sharedStringValue).
  std::shared_ptr<Text> longText_;
  bool beginningOnly_ = false;
  std::unique_ptr<QObject> filter_;
};

}  // namespace trellwick
