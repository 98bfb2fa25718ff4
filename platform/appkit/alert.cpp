#include "platform/appkit/alert.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "platform/appkit/text_conversion.h"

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

}  // namespace

Alert::Alert() = default;
Alert::~Alert() = default;

std::unique_ptr<Alert> Alert::alertWithMessageText(TextView messageText, TextView defaultButton,
                                                   TextView alternateButton, TextView otherButton,
                                                   TextView informativeText) {
  auto alert = std::make_unique<Alert>();
  alert->setMessageText(messageText);
  alert->setInformativeText(informativeText);
  alert->addButtonWithTitle(defaultButton.empty() ? TextView(u"OK") : defaultButton);
  if (!alternateButton.empty()) alert->addButtonWithTitle(alternateButton);
  if (!otherButton.empty()) alert->addButtonWithTitle(otherButton);
  alert->legacyAnswers_ = true;
  return alert;
}

void Alert::addButtonWithTitle(TextView title) { buttons_.emplace_back(title); }

int Alert::runModal() {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.setIcon(style_ == NSInformationalAlertStyle ? QMessageBox::Information : QMessageBox::Warning);
  // Texts are shown as they are: a line holding <b> or &amp; is not markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(shownText(messageText_));
  box.setInformativeText(shownText(informativeText_));
  for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);

  std::vector<Text> titles = buttons_.empty() ? std::vector<Text>{u"OK"} : buttons_;
  std::vector<QPushButton*> buttons;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    QString title = toQString(titles[i]);
    QMessageBox::ButtonRole role = i == 0                              ? QMessageBox::AcceptRole
                                   : title == QStringLiteral("Cancel") ? QMessageBox::RejectRole
                                                                       : QMessageBox::DestructiveRole;
    buttons.push_back(box.addButton(title, role));
  }
  box.setDefaultButton(buttons.front());

  QPushButton* escape = nullptr;
  for (std::size_t i = 0; i < titles.size(); ++i)
    if (titles[i] == u"Cancel") escape = buttons[i];
  if (!escape && legacyAnswers_ && buttons.size() > 1) escape = buttons[1];
  if (!escape && buttons.size() == 1) escape = buttons.front();
  box.setEscapeButton(escape);

  box.exec();
  std::size_t chosen = 0;
  while (chosen < buttons.size() && buttons[chosen] != box.clickedButton()) ++chosen;
  if (chosen == buttons.size())
    chosen = escape ? std::size_t(std::find(buttons.begin(), buttons.end(), escape) - buttons.begin()) : 0;
  if (legacyAnswers_)
    return chosen == 0 ? NSAlertDefaultReturn : chosen == 1 ? NSAlertAlternateReturn : NSAlertOtherReturn;
  return NSAlertFirstButtonReturn + static_cast<int>(chosen);
}

}  // namespace trellwick
