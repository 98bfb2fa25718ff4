#include "tests/support/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <utility>

#include "tests/support/test_application.h"

namespace trellwick::testing {

QString withoutMnemonic(const QString& title) {
  QString shown;
  for (qsizetype i = 0; i < title.size(); ++i) {
    if (title[i] == QLatin1Char('&') && i + 1 < title.size()) ++i;
    shown += title[i];
  }
  return shown;
}

namespace {

QString asRead(QString text) { return text.remove(QChar(0x2060)).replace(QChar(0x00A0), QLatin1Char(' ')); }

}  // namespace

ModalAnswerer::ModalAnswerer() {
  testApplication();
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
  timer_.start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::pressButton(const QString& title, std::function<void()> meanwhile) {
  answers_.push_back([this, title, meanwhile = std::move(meanwhile)](QWidget* modal) {
    if (meanwhile) meanwhile();
    for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
      if (withoutMnemonic(button->text()) == title && button->isVisible()) {
        button->click();
        return;
      }
    }
    ++unexpected_;
    QTest::keyClick(modal, Qt::Key_Escape);
  });
}

void ModalAnswerer::pressKey(int key) {
  answers_.push_back([key](QWidget* modal) { QTest::keyClick(modal, static_cast<Qt::Key>(key)); });
}

void ModalAnswerer::chooseFile(const QString& path) {
  answers_.push_back([this, path](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) {
      ++unexpected_;
      QTest::keyClick(modal, Qt::Key_Escape);
      return;
    }
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

void ModalAnswerer::answerWith(std::function<void(QWidget*)> answer) {
  answers_.push_back(std::move(answer));
}

void ModalAnswerer::poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || modal == handled_ || !modal->isVisible()) return;
  handled_ = modal;
  ShownDialog dialog;
  dialog.className = QString::fromLatin1(modal->metaObject()->className());
  dialog.title = modal->windowTitle();
  dialog.modality = modal->windowModality();
  dialog.parentWindow = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    dialog.text = asRead(box->text());
    dialog.informativeText = asRead(box->informativeText());
    if (auto* buttonBox = box->findChild<QDialogButtonBox*>())
      for (QPushButton* button : buttonBox->findChildren<QPushButton*>())
        dialog.buttons << withoutMnemonic(button->text());
  }
  shown_.push_back(dialog);
  if (answers_.empty()) {
    ++unexpected_;
    QTest::keyClick(modal, Qt::Key_Escape);
    if (modal->isVisible()) modal->close();
    return;
  }
  std::function<void(QWidget*)> answer = std::move(answers_.front());
  answers_.erase(answers_.begin());
  answer(modal);
}

}  // namespace trellwick::testing
