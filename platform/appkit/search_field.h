#pragma once

#include <memory>

#include "platform/appkit/control.h"
#include "platform/appkit/text_field.h"

class QEvent;
class QObject;

namespace trellwick {

// A text field for a text to look for, over QLineEdit. It sends its action at every change that the
// user makes to its text (typing, pasting, its clear button, Escape) rather than on Return. Escape
// empties it. The window's Find command (WindowController, "performFindPanelAction:") comes to the
// field through selectText.
class SearchField : public TextField {
 public:
  SearchField(QLineEdit* lineEdit, WindowController* windowController);
  ~SearchField() override;

  // Brings the field's tab to the front and puts the cursor in the field with its text selected, so
  // that what the user types next replaces it.
  void selectText();

 private:
  bool handleEvent(QEvent* event);

  std::unique_ptr<QObject> filter_;
};

}  // namespace trellwick
