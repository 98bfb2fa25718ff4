#include "platform/appkit/alert.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBoundaryFinder>

#include "platform/appkit/document.h"
#include "platform/appkit/file_name_conversion.h"
#include "platform/appkit/text_conversion.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "platform/foundation/file_path.h"

namespace trellwick {
namespace {

// A text past this many characters shows its beginning and its end around an ellipsis: laying out a
// label of a whole long line (a question can quote a line of any length) takes seconds, and no screen
// shows it anyway.
constexpr qsizetype kLongestShownText = 2000;

QString shownText(const Text& text) {
  QString full = toQString(text);
  if (full.size() <= kLongestShownText) return full;
  qsizetype head = kLongestShownText / 2;
  qsizetype tail = full.size() - kLongestShownText / 2;
  if (full[head - 1].isHighSurrogate()) --head;  // never split a character in two
  if (full[tail].isLowSurrogate()) ++tail;
  return full.left(head) + QStringLiteral(" \u2026 ") + full.mid(tail);
}

QMessageBox::ButtonRole boxRole(AlertButtonRole role) {
  switch (role) {
    case AlertButtonRole::kAccept:
      return QMessageBox::AcceptRole;
    case AlertButtonRole::kDestructive:
      return QMessageBox::DestructiveRole;
    case AlertButtonRole::kCancel:
      return QMessageBox::RejectRole;
  }
  return QMessageBox::AcceptRole;
}

}  // namespace

Text unbrokenName(TextView name) {
  // Qt breaks a line after a space even before a word joiner: spaces become no-break spaces.
  const QString text = toQString(name);
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
  QString joined;
  qsizetype from = 0;
  for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < text.size(); at = breaks.toNextBoundary()) {
    joined += QStringView(text).mid(from, at - from);
    if (text[at - 1] != QLatin1Char(' ')) joined += QChar(0x2060);
    from = at;
  }
  joined += QStringView(text).mid(from);
  joined.replace(QLatin1Char(' '), QChar(0x00A0));
  return toText(joined);
}

Text quotedFileName(const std::string& path) {
  return u"\u201C" + unbrokenName(toText(decodedFileName(lastPathComponent(path)))) + u"\u201D";
}

Alert::Alert() = default;
Alert::~Alert() = default;

std::unique_ptr<Alert> Alert::alertWithMessageText(TextView messageText, TextView defaultButton,
                                                   TextView alternateButton, TextView otherButton,
                                                   TextView informativeText) {
  auto alert = std::make_unique<Alert>();
  alert->setMessageText(messageText);
  alert->setInformativeText(informativeText);
  alert->addButtonWithTitle(defaultButton.empty() ? TextView(u"OK") : defaultButton);
  if (!alternateButton.empty()) alert->addButtonWithTitle(alternateButton, AlertButtonRole::kCancel);
  if (!otherButton.empty()) alert->addButtonWithTitle(otherButton, AlertButtonRole::kDestructive);
  alert->legacyAnswers_ = true;
  return alert;
}

void Alert::addButtonWithTitle(TextView title, AlertButtonRole role) {
  buttons_.push_back({Text(title), role});
}

int Alert::runModal() {
  Window* window = nullptr;
  if (document_ && document_->windowController()) window = document_->windowController()->window();
  QMessageBox box(window ? static_cast<QWidget*>(window) : QApplication::activeWindow());
  box.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
  // The desktop adds the application's name to the title.
  if (!fileName_.empty())
    box.setWindowTitle(decodedFileName(lastPathComponent(fileName_)));
  else if (document_)
    box.setWindowTitle(decodedFileName(document_->displayName()));
  box.setIcon(style_ == NSInformationalAlertStyle ? QMessageBox::Information : QMessageBox::Warning);
  // Texts are shown as they are: a line holding <b> or &amp; is not markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(shownText(messageText_));
  box.setInformativeText(shownText(informativeText_));
  for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);

  const std::vector<Button> added =
      buttons_.empty() ? std::vector<Button>{{u"OK", AlertButtonRole::kAccept}} : buttons_;
  std::vector<QPushButton*> buttons;
  QPushButton* escape = nullptr;
  for (const Button& button : added) {
    buttons.push_back(box.addButton(toQString(button.title), boxRole(button.role)));
    if (button.role == AlertButtonRole::kCancel && !escape) escape = buttons.back();
  }
  if (!escape && buttons.size() == 1) escape = buttons.front();
  box.setDefaultButton(buttons.front());
  box.setEscapeButton(escape);

  // A window-modal alert leaves the other windows usable, and through them Quit or Close could reach
  // this document while its question is open: it declines to close until the answer is in.
  if (document_) ++document_->alertsShowing_;
  box.exec();
  if (document_) --document_->alertsShowing_;

  std::size_t chosen = 0;
  while (chosen < buttons.size() && buttons[chosen] != box.clickedButton()) ++chosen;
  if (chosen == buttons.size())
    chosen = escape ? std::size_t(std::find(buttons.begin(), buttons.end(), escape) - buttons.begin()) : 0;
  if (legacyAnswers_)
    return chosen == 0 ? NSAlertDefaultReturn : chosen == 1 ? NSAlertAlternateReturn : NSAlertOtherReturn;
  return NSAlertFirstButtonReturn + static_cast<int>(chosen);
}

}  // namespace trellwick
