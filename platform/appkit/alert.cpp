#include "platform/appkit/alert.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBoundaryFinder>

#include "platform/appkit/accessible_button.h"
#include "platform/appkit/application.h"
#include "platform/appkit/document.h"
#include "platform/appkit/file_name_conversion.h"
#include "platform/appkit/progress_panel.h"
#include "platform/appkit/text_conversion.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "platform/foundation/file_path.h"

namespace trellwick {
namespace {

// A text past this many code units shows its beginning and its end around an ellipsis: laying out a
// label of a whole long line (a question can quote a line of any length) takes seconds, and no screen
// shows it anyway.
constexpr std::size_t kLongestAlertText = 2000;

QString shownText(const Text& text) {
  if (text.size() <= kLongestAlertText) return toQString(text);
  return toQString(cutToLength(text, kLongestAlertText / 2)) + QStringLiteral(" \u2026 ") +
         toQString(cutToLength(text, kLongestAlertText / 2, TextPart::kEnd));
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
  Text quoted = u"\u201C";
  quoted.append(unbrokenName(toText(decodedFileName(lastPathComponent(path))))).append(u"\u201D");
  return quoted;
}

void runNotEnoughMemoryAlert(Document* document, const std::string& path, TextView operation,
                             TextView informativeText) {
  Alert alert;
  alert.setDocument(document);
  alert.setFileName(path);
  alert.setMessageText(u"There is not enough memory to " + Text(operation) + u" " + quotedFileName(path) +
                       u".");
  alert.setInformativeText(informativeText);
  alert.runModal();
}

Text notEnoughMemoryText(const Error& error, TextView advice) {
  if (error.description.empty()) return Text(advice);
  return fromUTF8(error.description) + u" " + Text(advice);
}

Alert::Alert() = default;
Alert::~Alert() = default;

std::unique_ptr<Alert> Alert::alertWithMessageText(TextView messageText, TextView defaultButton,
                                                   TextView alternateButton, TextView otherButton,
                                                   TextView informativeText) {
  auto alert = std::make_unique<Alert>();
  alert->setMessageText(messageText);
  alert->setInformativeText(informativeText);
  if (!defaultButton.empty()) alert->defaultButton_ = Text(defaultButton);
  alert->alternateButton_ = Text(alternateButton);
  alert->otherButton_ = Text(otherButton);
  return alert;
}

int Alert::runModal() {
  Application::giveWindowsTheIcon();
  useAccessibleButtons();
  Window* window = nullptr;
  if (document_ && document_->windowController()) window = document_->windowController()->window();
  QWidget* over = window ? static_cast<QWidget*>(window) : QApplication::activeWindow();
  // A question asked during a long open, before the document has a window, finds the open's progress
  // panel active; the panel is hidden while the alert shows, so the alert stands over no window.
  if (!window && ProgressPanel::isPanelWindow(over)) over = nullptr;
  QMessageBox box(over);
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

  // What a button does decides its place among the others.
  QPushButton* defaultButton = box.addButton(toQString(defaultButton_), QMessageBox::AcceptRole);
  QPushButton* alternateButton = alternateButton_.empty()
                                     ? nullptr
                                     : box.addButton(toQString(alternateButton_), QMessageBox::RejectRole);
  QPushButton* otherButton =
      otherButton_.empty() ? nullptr : box.addButton(toQString(otherButton_), QMessageBox::DestructiveRole);
  QPushButton* escape = alternateButton;
  if (!alternateButton && !otherButton) escape = defaultButton;  // a lone button
  QPushButton* returnButton = defaultButton;
  if (returnKeyButton_ == NSAlertAlternateReturn && alternateButton) returnButton = alternateButton;
  if (returnKeyButton_ == NSAlertOtherReturn && otherButton) returnButton = otherButton;
  box.setDefaultButton(returnButton);
  box.setEscapeButton(escape);

  // A window-modal alert leaves the other windows usable, and through them Quit or Close could reach
  // this document while its question is open: it declines to close until the answer is in.
  if (document_) ++document_->alertsShowing_;
  const ProgressPanel::StepAside progressAside;  // an alert during long work is not hidden behind its panel
  box.exec();
  if (document_) --document_->alertsShowing_;

  // Closed without a button, the alert has the answer of the button Escape presses.
  const QAbstractButton* clicked = box.clickedButton() ? box.clickedButton() : escape;
  if (clicked && clicked == alternateButton) return NSAlertAlternateReturn;
  if (clicked && clicked == otherButton) return NSAlertOtherReturn;
  return NSAlertDefaultReturn;
}

}  // namespace trellwick
