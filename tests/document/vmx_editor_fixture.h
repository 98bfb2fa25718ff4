#pragma once

// The fixture of the document's GUI tests: the shared document controller with the vmx document type
// (class VMXEditor), a temporary folder, an answerer for modal alerts, and the controls of an opened
// document's window found by objectName, as a user sees them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "document/vmx_editor.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/test_application.h"

namespace trellwick {

class VMXEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::testApplication();
    controller().setDocumentTypes(
        {DocumentType{"Virtual machine configuration", "VMXEditor", "editor", {"vmx"}, {}}});
    ASSERT_TRUE(folder.isValid());
  }

  void TearDown() override {
    EXPECT_EQ(answerer.unexpected(), 0) << "a dialog opened that the test did not expect";
    EXPECT_EQ(answerer.pending(), 0) << "an answer was queued for a dialog that never opened";
    DocumentController::releaseSharedDocumentController();
    QApplication::processEvents();
  }

  static DocumentController& controller() { return DocumentController::sharedDocumentController(); }

  std::string path(const QString& name) const { return folder.filePath(name).toStdString(); }

  static void writeFile(const std::string& file, const std::string& bytes) {
    QFile out(QString::fromStdString(file));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

  static std::string readFile(const std::string& file) {
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly)) return "<unreadable>";
    return in.readAll().toStdString();
  }

  // Writes `bytes` to `name` in the folder, opens it through the document controller and takes its
  // window's controls. Null when the open failed.
  VMXEditor* open(const QString& name, const std::string& bytes) {
    writeFile(path(name), bytes);
    return take(controller().openDocumentWithContentsOfFile(path(name)));
  }

  VMXEditor* take(Document* opened) {
    document = dynamic_cast<VMXEditor*>(opened);
    if (!document) return nullptr;
    window = document->windowController()->window();
    tabs = window->findChild<QTabWidget*>("tabView");
    table = window->findChild<QTableView*>("editTable");
    keyField = window->findChild<QLineEdit*>("editNewKey");
    valueField = window->findChild<QLineEdit*>("editNewValue");
    addButton = window->findChild<QPushButton*>("addButton");
    deleteButton = window->findChild<QPushButton*>("deleteButton");
    QApplication::processEvents();
    return document;
  }

  QComboBox* popUp(const char* name) const { return window->findChild<QComboBox*>(name); }

  // The rows as the table shows them, "key=value" each.
  std::vector<std::string> shownRows() const {
    std::vector<std::string> rows;
    QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row)
      rows.push_back((model->index(row, 0).data().toString() + "=" + model->index(row, 1).data().toString())
                         .toStdString());
    return rows;
  }

  // The changes marked since the last read or save, counted by taking them back and giving them again.
  int changesMarked() const {
    int changes = 0;
    for (; document->isDocumentEdited() && changes < 1000; ++changes)
      document->updateChangeCount(NSChangeUndone);
    for (int i = 0; i < changes; ++i) document->updateChangeCount(NSChangeDone);
    return changes;
  }

  // --- What a user does ---

  void clickRow(int row) {
    QRect cell = table->visualRect(table->model()->index(row, 0));
    ASSERT_TRUE(cell.isValid()) << "row " << row << " is not on screen";
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  }
  void clickBelowTheRows() {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(20, table->viewport()->height() - 3));
  }
  static void type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
  }
  void add(const QString& key, const QString& value) {
    type(keyField, key);
    type(valueField, value);
    QTest::mouseClick(addButton, Qt::LeftButton);
  }
  void clickDelete() { QTest::mouseClick(deleteButton, Qt::LeftButton); }
  void switchToTab(int index) {
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QApplication::processEvents();
  }
  // Picks the item at `index` of a pop-up from its opened list.
  static void pick(QComboBox* combo, int index) {
    combo->showPopup();
    QApplication::processEvents();
    QAbstractItemView* list = combo->view();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(index, 0)).center());
    QApplication::processEvents();
  }

  QTemporaryDir folder;
  testing::ModalAnswerer answerer;
  VMXEditor* document = nullptr;
  Window* window = nullptr;
  QTabWidget* tabs = nullptr;
  QTableView* table = nullptr;
  QLineEdit* keyField = nullptr;
  QLineEdit* valueField = nullptr;
  QPushButton* addButton = nullptr;
  QPushButton* deleteButton = nullptr;
};

}  // namespace trellwick
