#include "platform/appkit/text_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <limits>
#include <string>
#include <string_view>

#include "platform/appkit/event_filter.h"
#include "platform/appkit/text_conversion.h"

namespace trellwick {
namespace {

// The beginning of `text` that a field shows, never half a character.
QString shownBeginning(TextView text) { return toQString(cutToLength(text, TextField::kLongestFieldText)); }

// Keys that remove text: in a field that shows a beginning, they remove all of it.
bool removesText(QKeyEvent* key) {
  return key->key() == Qt::Key_Backspace || key->matches(QKeySequence::Delete) ||
         key->matches(QKeySequence::DeleteStartOfWord) || key->matches(QKeySequence::DeleteEndOfWord) ||
         key->matches(QKeySequence::DeleteEndOfLine) || key->matches(QKeySequence::DeleteCompleteLine);
}

}  // namespace

TextField::TextField(QLineEdit* lineEdit, WindowController* windowController)
    : TextField(lineEdit, windowController, SendsAction::onReturn) {}

TextField::TextField(QLineEdit* lineEdit, WindowController* windowController, SendsAction sends)
    : Control(lineEdit, windowController), sends_(sends) {
  // QLineEdit cuts longer texts at 32,767 characters by default, silently.
  lineEdit->setMaxLength(std::numeric_limits<int>::max());
  // textEdited follows the user's changes alone, the clear button's included; never setText.
  if (sends == SendsAction::onEveryEdit)
    QObject::connect(lineEdit, &QLineEdit::textEdited, context(), [this] { sendAction(); });
  else
    QObject::connect(lineEdit, &QLineEdit::returnPressed, context(), [this] { sendAction(); });
  registerAction("undo:", &TextField::undo);
  registerAction("redo:", &TextField::redo);
  registerAction("cut:", &TextField::cut);
  registerAction("copy:", &TextField::copy);
  registerAction("paste:", &TextField::paste);
  registerAction("delete:", &TextField::deleteSelection);
  registerAction("selectAll:", &TextField::selectAll);
  filter_ = std::make_unique<EventFilter>([this](QObject*, QEvent* event) { return handleEvent(event); });
  lineEdit->installEventFilter(filter_.get());
  if (QLabel* note = noteLabel()) {
    note->setTextFormat(Qt::PlainText);
    note->hide();
  }
}

TextField::~TextField() {
  if (QLineEdit* field = lineEdit()) field->removeEventFilter(filter_.get());
}

QLineEdit* TextField::lineEdit() const { return static_cast<QLineEdit*>(widget()); }

QLabel* TextField::noteLabel() const {
  QLineEdit* field = lineEdit();
  const QString name = field ? field->property("noteLabel").toString() : QString();
  return name.isEmpty() ? nullptr : field->window()->findChild<QLabel*>(name);
}

const Text& TextField::stringValue() const {
  if (beginningOnly_) return *longText_;
  text_ = lineEdit() ? toText(lineEdit()->text()) : Text();
  return text_;
}

std::shared_ptr<const Text> TextField::sharedStringValue() const {
  if (beginningOnly_) return longText_;
  return std::make_shared<const Text>(stringValue());
}

void TextField::setStringValue(TextView text) {
  QLineEdit* field = lineEdit();
  if (!field) return;
  QLabel* note = noteLabel();
  if (text.size() <= kLongestFieldText) {
    field->setReadOnly(false);
    field->setText(toQString(text));
    beginningOnly_ = false;
    longText_.reset();  // a long text's memory goes with it, unless it is shared
    if (note) note->hide();
    return;
  }
  // Into the memory of the long text held before, if it is large enough and shared with no one: fresh
  // memory of many megabytes costs more to fault in than the copy itself. A shared text stays as it is.
  if (longText_ && longText_.use_count() == 1)
    longText_->assign(text);
  else
    longText_ = std::make_shared<Text>(text);
  beginningOnly_ = true;
  field->setText(shownBeginning(*longText_));
  field->setReadOnly(true);
  field->setCursorPosition(0);
  if (note) {
    note->setText(toQString(groupedDigits(text.size())) +
                  QStringLiteral(" characters; the field shows the first ") +
                  toQString(groupedDigits(kLongestFieldText)) +
                  QStringLiteral(". Typing or pasting replaces all of it."));
    note->show();
  }
}

void TextField::takeEdit(TextView text) {
  setStringValue(text);
  if (!beginningOnly_) lineEdit()->end(false);
  if (sends_ == SendsAction::onEveryEdit) sendAction();
}

bool TextField::handleEvent(QEvent* event) {
  if (event->type() == QEvent::KeyPress) return handleKeyPress(static_cast<QKeyEvent*>(event));
  if (event->type() == QEvent::ShortcutOverride && beginningOnly_) {
    // A read-only QLineEdit lets the window's shortcuts have these keys; here they edit the field.
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) || removesText(key)) {
      key->accept();
      return true;
    }
  }
  return false;
}

bool TextField::handleKeyPress(QKeyEvent* key) {
  if (key->matches(QKeySequence::Paste)) {
    paste(nullptr);
    return true;
  }
  if (!beginningOnly_) return false;
  if (key->matches(QKeySequence::Cut)) {
    cut(nullptr);
    return true;
  }
  if (key->matches(QKeySequence::Copy)) {
    copy(nullptr);
    return true;
  }
  if (removesText(key)) {
    takeEdit(u"");
    return true;
  }
  const QString typed = key->text();
  if (!typed.isEmpty() && typed.front().isPrint() &&
      !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    // The field empties, then QLineEdit types the character into it as into any field.
    setStringValue(u"");
    return false;
  }
  return false;
}

bool TextField::validateUserInterfaceItem(UserInterfaceItem& item) {
  const QLineEdit* field = lineEdit();
  if (!field) return false;
  const std::string& action = item.action();
  // A password field gives its text to no clipboard.
  const bool shown = field->echoMode() == QLineEdit::Normal;
  // A field that shows a beginning is read-only to QLineEdit, but its commands replace all of it.
  const bool editable = !field->isReadOnly() || beginningOnly_;
  if (action == "undo:") return !field->isReadOnly() && field->isUndoAvailable();
  if (action == "redo:") return !field->isReadOnly() && field->isRedoAvailable();
  if (action == "cut:") return editable && shown && (beginningOnly_ || field->hasSelectedText());
  if (action == "copy:") return shown && field->hasSelectedText();
  if (action == "paste:") return editable && !QGuiApplication::clipboard()->text().isEmpty();
  if (action == "delete:") return editable && (beginningOnly_ || field->hasSelectedText());
  if (action == "selectAll:") return !field->text().isEmpty();
  return true;
}

// QLineEdit's undo, redo and paste are edits by the user: they send the action of a field that sends
// one at every edit, as the field's own replacements of a long text do.
void TextField::undo(Control*) {
  if (lineEdit()) lineEdit()->undo();
}
void TextField::redo(Control*) {
  if (lineEdit()) lineEdit()->redo();
}
void TextField::cut(Control*) {
  QLineEdit* field = lineEdit();
  if (!field) return;
  if (!beginningOnly_) return field->cut();
  QGuiApplication::clipboard()->setText(toQString(*longText_));
  takeEdit(u"");
}
void TextField::copy(Control*) {
  QLineEdit* field = lineEdit();
  if (!field) return;
  // Everything shown selected is the whole text; a part of the beginning is that part.
  if (beginningOnly_ && field->selectedText().size() == field->text().size())
    QGuiApplication::clipboard()->setText(toQString(*longText_));
  else
    field->copy();
}
void TextField::paste(Control*) {
  QLineEdit* field = lineEdit();
  if (!field) return;
  const QString pasted = QGuiApplication::clipboard()->text();
  if (pasted.isEmpty()) return;
  if (beginningOnly_) return takeEdit(toText(pasted));
  // A paste that leaves the text short is QLineEdit's own, its undo included.
  QString text = field->text();
  const qsizetype selected = field->selectedText().size();
  if (static_cast<std::size_t>(text.size() - selected + pasted.size()) <= kLongestFieldText)
    return field->paste();
  text.replace(field->hasSelectedText() ? field->selectionStart() : field->cursorPosition(), selected,
               pasted);
  takeEdit(toText(text));
}
void TextField::deleteSelection(Control*) {
  QLineEdit* field = lineEdit();
  if (!field) return;
  if (beginningOnly_) return takeEdit(u"");
  field->del();
}
void TextField::selectAll(Control*) {
  if (lineEdit()) lineEdit()->selectAll();
}

}  // namespace trellwick
