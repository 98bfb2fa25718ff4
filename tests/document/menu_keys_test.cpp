// The menus by keyboard, on the real window with its main menu: each menu's Alt key is the menu's
// alone, F10 opens the first menu, and Edit -> Find (Ctrl+F) puts the cursor in the filter.

#include <QAbstractButton>
#include <QLabel>
#include <QShortcut>

#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

class MenuKeysTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VMXEditorTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(loadMainMenu());
    ASSERT_NE(open("keys.vmx", "a = \"1\"\n"), nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }
  void TearDown() override {
    // A menu left open closes, as the user's Escape closes it.
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    VMXEditorTest::TearDown();
  }
  QMenu* menu(int index) const { return window->menuBar()->actions().value(index)->menu(); }
  static QChar mnemonic(const QString& text) {
    const qsizetype at = text.indexOf('&');
    return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
  }
};

TEST_F(MenuKeysTest, EveryMenuHasAnAltKeyThatNoTabLabelOrButtonTakes) {
  QList<QChar> menus;
  for (QAction* item : window->menuBar()->actions()) {
    const QChar letter = mnemonic(item->text());
    EXPECT_FALSE(letter.isNull()) << item->text().toStdString() << " has no mnemonic";
    EXPECT_FALSE(menus.contains(letter)) << item->text().toStdString();
    menus << letter;
  }
  QStringList taken;
  for (int i = 0; i < tabs->count(); ++i)
    if (menus.contains(mnemonic(tabs->tabText(i)))) taken << tabs->tabText(i);
  for (QWidget* widget : window->centralWidget()->findChildren<QWidget*>()) {
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    if (!text.isEmpty() && menus.contains(mnemonic(text))) taken << text;
  }
  EXPECT_EQ(taken, QStringList());
}

TEST_F(MenuKeysTest, AltEOpensTheEditMenuAndAltNTheEntriesTab) {
  switchToTab(1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
  EXPECT_EQ(QApplication::activePopupWidget(), menu(1)) << "the Edit menu";
  EXPECT_EQ(tabs->currentIndex(), 1) << "the tab stays";
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
  if (QApplication::focusWidget() == window->menuBar())  // the menu bar lets go at the second
    QTest::keyClick(window->menuBar(), Qt::Key_Escape);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(tabs->currentIndex(), 0);
}

// F10 opens the first menu, as in the desktop's other applications; pressed again while a menu is
// open it neither opens another nor runs a command.
TEST_F(MenuKeysTest, F10OpensTheFirstMenuAndPressedAgainDoesNoHarm) {
  for (QWidget* from : {static_cast<QWidget*>(table), static_cast<QWidget*>(keyField)}) {
    from->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(from, Qt::Key_F10);
    ASSERT_EQ(QApplication::activePopupWidget(), menu(0)) << from->objectName().toStdString();
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F10);
    QWidget* after = QApplication::activePopupWidget();
    EXPECT_TRUE(after == nullptr || after == menu(0)) << "no other menu opens";
    EXPECT_EQ(controller().documents().size(), 1u);
    EXPECT_FALSE(document->isDocumentEdited());
    while (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(keyField->text(), "") << "F10 types nothing";
  }
}

TEST_F(MenuKeysTest, FindPutsTheCursorInTheFilterAndCtrlFIsItsOneKey) {
  auto* filter = window->findChild<QLineEdit*>("entryFilter");
  type(filter, "a");
  switchToTab(1);
  choose("performFindPanelAction:");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(QApplication::focusWidget(), filter);
  EXPECT_EQ(filter->selectedText(), "a");
  EXPECT_EQ(shownCommand("performFindPanelAction:"), "Find");

  // One thing in the window answers Ctrl+F: the Find command, which lists it.
  const QKeySequence ctrlF("Ctrl+F");
  int owners = 0;
  for (QAction* action : window->findChildren<QAction*>()) owners += action->shortcuts().contains(ctrlF);
  for (QShortcut* shortcut : window->findChildren<QShortcut*>()) owners += shortcut->key() == ctrlF;
  EXPECT_EQ(owners, 1);
  EXPECT_EQ(command("performFindPanelAction:")->shortcut(), ctrlF);
}

}  // namespace
}  // namespace trellwick
