#include "platform/appkit/text_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <limits>

#include "platform/appkit/event_filter.h"
#include "platform/appkit/text_conversion.h"

namespace trellwick {
namespace {

// The beginning of `text` that a field shows, never half a character.
QString shownBeginning(TextView text) {
  std::size_t shown = TextField::kLongestShownText;
  if (text[shown - 1] >= 0xD800 && text[shown - 1] <= 0xDBFF) --shown;
  return toQString(text.substr(0, shown));
}

// A count as the window's English text writes it, its digits in groups of three: "100,000,002".
QString counted(std::size_t count) {
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(static_cast<qulonglong>(count));
}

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
  if (!beginningOnly_) text_ = lineEdit() ? toText(lineEdit()->text()) : Text();
  return text_;
}

void TextField::setStringValue(TextView text) {
  QLineEdit* field = lineEdit();
  if (!field) return;
  QLabel* note = noteLabel();
  if (text.size() <= kLongestShownText) {
    field->setReadOnly(false);
    field->setText(toQString(text));
    beginningOnly_ = false;
    Text().swap(text_);  // a long text's memory goes with it
    if (note) note->hide();
    return;
  }
  // Into the memory of the long text held before, if it is large enough: fresh memory of many
  // megabytes costs more to fault in than the copy itself.
  text_.assign(text);
  beginningOnly_ = true;
  field->setText(shownBeginning(text_));
  field->setReadOnly(true);
  field->setCursorPosition(0);
  if (note) {
    note->setText(counted(text.size()) + QStringLiteral(" characters; the field shows the first ") +
                  counted(kLongestShownText) + QStringLiteral(". Typing or pasting replaces all of it."));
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
  QLineEdit* field = lineEdit();
  if (key->matches(QKeySequence::Paste)) {
    const QString pasted = QGuiApplication::clipboard()->text();
    if (beginningOnly_) {
      takeEdit(toText(pasted));
      return true;
    }
    // A paste that leaves the text short is QLineEdit's own, undo included.
    QString text = field->text();
    const qsizetype selected = field->selectedText().size();
    if (static_cast<std::size_t>(text.size() - selected + pasted.size()) <= kLongestShownText) return false;
    text.replace(field->hasSelectedText() ? field->selectionStart() : field->cursorPosition(), selected,
                 pasted);
    takeEdit(toText(text));
    return true;
  }
  if (!beginningOnly_) return false;
  if (key->matches(QKeySequence::Copy)) {
    // Everything shown selected is the whole text; a part of the beginning is that part.
    if (field->selectedText().size() != field->text().size()) return false;
    QGuiApplication::clipboard()->setText(toQString(text_));
    return true;
  }
  if (key->matches(QKeySequence::Cut)) {
    QGuiApplication::clipboard()->setText(toQString(text_));
    takeEdit(u"");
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

}  // namespace trellwick
