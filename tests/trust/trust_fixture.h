#pragma once

// The fixture of the trust tests: the application with its real description (main menu, the vmx
// document type of class VMXEditor), a temporary folder, an answerer for modal alerts, and the
// controls of an opened document's real window, driven as a user drives them.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "document/vmx_editor.h"
#include "platform/appkit/application.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/test_application.h"

namespace trellwick {

inline constexpr char kHeader[] = "# Edited with Trellwick 0.2007.07.04\n\n";

class TrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::testApplication();
    application = std::make_unique<Application>();
    Error error;
    ASSERT_TRUE(application->loadDescription(":/resources/Application.json", &error)) << error.description;
    controller().setDocumentTypes(application->description().documentTypes);
    ASSERT_TRUE(folder.isValid());
  }

  void TearDown() override {
    EXPECT_EQ(answerer.unexpected(), 0) << "a dialog opened that the test did not expect";
    EXPECT_EQ(answerer.pending(), 0) << "an answer was queued for a dialog that never opened";
    DocumentController::releaseSharedDocumentController();
    application.reset();
    QApplication::processEvents();
  }

  static DocumentController& controller() { return DocumentController::sharedDocumentController(); }

  std::string path(const QString& name) const { return folder.filePath(name).toStdString(); }

  static void writeFile(const std::string& file, const std::string& bytes) {
    QFile out(QString::fromStdString(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file;
    ASSERT_EQ(out.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
  }

  static std::string readFile(const std::string& file) {
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly)) return "<unreadable>";
    QByteArray bytes = in.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }

  // Opens `file` through the document controller and takes its window's controls; null on failure.
  VMXEditor* openFile(const std::string& file) {
    document = dynamic_cast<VMXEditor*>(controller().openDocumentWithContentsOfFile(file));
    if (!document) return nullptr;
    window = document->windowController()->window();
    table = window->findChild<QTableView*>("editTable");
    keyField = window->findChild<QLineEdit*>("editNewKey");
    valueField = window->findChild<QLineEdit*>("editNewValue");
    addButton = window->findChild<QPushButton*>("addButton");
    QApplication::processEvents();
    return document;
  }

  // Writes `bytes` to `name` in the folder and opens it.
  VMXEditor* open(const QString& name, const std::string& bytes) {
    writeFile(path(name), bytes);
    return openFile(path(name));
  }

  // --- What a user does ---

  void clickRow(int row) {
    table->scrollTo(table->model()->index(row, 0));
    QRect cell = table->visualRect(table->model()->index(row, 0));
    ASSERT_TRUE(cell.isValid()) << "row " << row << " is not on screen";
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  }

  // Types `text` at the end of what the field holds.
  static void typeAtEnd(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, text);
  }

  // Replaces what the field holds by `text`, typed.
  static void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
  }

  void add(const QString& key, const QString& value) {
    type(keyField, key);
    type(valueField, value);
    QTest::mouseClick(addButton, Qt::LeftButton);
  }

  // Ctrl+S in the document's window, as the user presses it; true when the window's Save command ran.
  void pressSave() {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
  }

  std::unique_ptr<Application> application;
  QTemporaryDir folder;
  testing::ModalAnswerer answerer;
  VMXEditor* document = nullptr;
  Window* window = nullptr;
  QTableView* table = nullptr;
  QLineEdit* keyField = nullptr;
  QLineEdit* valueField = nullptr;
  QPushButton* addButton = nullptr;
};

}  // namespace trellwick
