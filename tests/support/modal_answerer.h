#pragma once

// Answers modal dialogs as a user would. Queue the answers before the code under test opens its
// dialogs; a timer watches QApplication::activeModalWidget(), records what each dialog showed and
// gives the next queued answer. A dialog that opens with no answer queued is recorded as unexpected
// and dismissed with Escape, so that a test fails instead of hanging.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace trellwick::testing {

// What a dialog showed, as the user reads it: texts without the invisible word joiners (U+2060) and
// with plain spaces for the no-break spaces (U+00A0) that keep file names on one line, button titles
// without the '&' of their mnemonics.
struct ShownDialog {
  QString className;  // "QMessageBox", "QFileDialog", ...
  QString title;      // its window title, before the desktop adds the application's name
  Qt::WindowModality modality = Qt::NonModal;
  const QWidget* parentWindow = nullptr;  // the window it is modal to or stands over; only to compare
  QString text;                           // a message box's message text
  QString informativeText;
  QStringList buttons;  // the titles of its push buttons, in the order they were made
};

// `title` as shown: the '&' that marks a mnemonic gone, "&&" an '&'.
QString withoutMnemonic(const QString& title);

class ModalAnswerer {
 public:
  ModalAnswerer();
  ~ModalAnswerer();

  // Presses the button with this title; first runs `meanwhile`, what happens while the dialog stands
  // (another program at work, the user in another window).
  void pressButton(const QString& title, std::function<void()> meanwhile = {});
  // Presses a key on the dialog: Qt::Key_Return, Qt::Key_Escape.
  void pressKey(int key);
  // Chooses `path` in a file dialog and accepts it.
  void chooseFile(const QString& path);
  // Any other answer; the function gets the modal widget and must close it.
  void answerWith(std::function<void(QWidget*)> answer);

  const std::vector<ShownDialog>& shown() const { return shown_; }
  // Answers queued but not yet given.
  int pending() const { return static_cast<int>(answers_.size()); }
  // Dialogs that opened with no answer queued, or whose button was missing.
  int unexpected() const { return unexpected_; }

 private:
  void poll();

  QTimer timer_;
  QPointer<QWidget> handled_;
  std::vector<std::function<void(QWidget*)>> answers_;
  std::vector<ShownDialog> shown_;
  int unexpected_ = 0;
};

}  // namespace trellwick::testing
