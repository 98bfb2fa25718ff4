#pragma once

// The fixture of the document's GUI tests: the shared document controller with the vmx document type
// (class VMXEditor), a temporary folder, an answerer for modal alerts, and the controls of an opened
// document's window found by objectName, driven as a user drives them.

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "document/vmx_editor.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/resource_classes.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "resources/compiled_nibs.h"
#include "tests/support/gui_test.h"

namespace trellwick {

class VMXEditorTest : public testing::GuiTest {
 protected:
  // Declares the vmx document type as the application's description does, less its MIME type; a
  // fixture that loads the real description declares the types from it afterwards.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GuiTest::SetUp());
    setResourceClasses({.delegates = {}, .documents = {{"VMXEditor", makeInstance<VMXEditor>}}});
    // The windows are made as the program makes them: of the forms compiled from the resources.
    setCompiledNibs(compiledNibs());
    controller().setDocumentTypes({DocumentType{"Virtual machine configuration", "VMXEditor", {"vmx"}, {}}});
  }

  // The application's description and main menu, so that the windows opened afterwards have the
  // real menu bar. The menu names the delegate class AppController, which is the application's and
  // tested with it; here a stand-in that opens no untitled file takes the name.
  void loadMainMenu() {
    // The menu's About command is the application delegate's; the tests do not choose it.
    class MenuDelegate : public ApplicationDelegate {
     public:
      MenuDelegate() { registerAction("orderFrontStandardAboutPanel:", &MenuDelegate::showNoAboutPanel); }
      bool applicationShouldOpenUntitledFile(Application&) override { return false; }

     private:
      void showNoAboutPanel(Control*) {}
    };
    setResourceClasses({.delegates = {{"AppController", makeInstance<MenuDelegate>}},
                        .documents = {{"VMXEditor", makeInstance<VMXEditor>}}});
    ASSERT_NO_FATAL_FAILURE(loadApplication(kDefaultApplicationDescription));
  }

  // The command of the window's menu bar that sends `action`; a fatal failure when there is none.
  QAction* command(const QString& action) const {
    for (QAction* item : window->menuBar()->findChildren<QAction*>())
      if (item->property("action").toString() == action) return item;
    ADD_FAILURE() << "no command sends " << action.toStdString();
    static QAction none;
    return &none;
  }
  // What the menu that holds the command of `action` shows for it, once opened: its title without the
  // '&' of its mnemonic, or "(disabled)" after the title when it cannot be chosen.
  QString shownCommand(const QString& action) const {
    QString shown = "(in no menu)";
    openMenuOf(action, [&shown](QAction* item) {
      shown = QString(item->text()).remove('&') + (item->isEnabled() ? "" : " (disabled)");
    });
    return shown;
  }
  // Chooses the command of `action` from its menu, as a click on it does; a failure when it cannot be
  // chosen.
  void choose(const QString& action) const {
    QAction* chosen = nullptr;
    openMenuOf(action, [&chosen](QAction* item) {
      if (item->isEnabled()) chosen = item;
    });
    if (!chosen) {
      ADD_FAILURE() << action.toStdString() << " cannot be chosen";
      return;
    }
    chosen->trigger();  // after the menu has closed, as Qt's menus do
  }
  // Opens the menu that holds the command of `action`, lets `look` see the command, closes the menu.
  void openMenuOf(const QString& action, const std::function<void(QAction*)>& look) const {
    openMenuOf(command(action), look);
  }
  // The same for the menu item `item` (one of several of an action, told apart by what they stand for).
  void openMenuOf(QAction* item, const std::function<void(QAction*)>& look) const {
    for (QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
      if (!menu->actions().contains(item)) continue;
      menu->popup(window->mapToGlobal(QPoint(0, 0)));
      QApplication::processEvents();
      look(item);
      menu->hide();
      QApplication::processEvents();
      return;
    }
  }

  // Writes `bytes` to `name` in the folder, opens it through the document controller and takes its
  // window's controls. Null when the open failed.
  VMXEditor* open(const QString& name, const std::string& bytes) {
    writeFile(path(name), bytes);
    return openFile(path(name));
  }

  // Opens `file` through the document controller and takes its window's controls; null on failure.
  VMXEditor* openFile(const std::string& file) {
    return take(controller().openDocumentWithContentsOfFile(file));
  }

  // Takes the controls of the window of `opened`, a document the controller made; null when there is
  // none or it is not a VMXEditor.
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

  // Whether the document is marked edited: its entries differ from the file as last read or saved.
  bool edited() const { return document->isDocumentEdited(); }

  // What a user does:

  // Scrolls `row` into view and clicks its first cell. The click gives the table the keyboard, as on
  // screen, also while the window is not the active one.
  void clickRow(int row) {
    table->setFocus(Qt::MouseFocusReason);
    table->scrollTo(table->model()->index(row, 0));
    QRect cell = table->visualRect(table->model()->index(row, 0));
    ASSERT_TRUE(cell.isValid()) << "row " << row << " is not on screen";
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  }
  void clickBelowTheRows() {
    table->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(20, table->viewport()->height() - 3));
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
