// The bars of a window above its contents, in the place its resource gives them: where they stand,
// their buttons sending their actions along the responder chain, a bar shown again in its place, and
// the default button taking the keyboard and giving it back.

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <string>
#include <vector>

#include "platform/appkit/message_bar_stack.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "tests/appkit/appkit_fixture.h"

namespace trellwick {
namespace {

class MessageBarTest : public AppkitTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AppkitTest::SetUp());
    document = open("bars.tdoc", "a=1\n");
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->messageBars, nullptr);
    bars = document->messageBars;
    window = document->windowController()->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }

  // The texts of the bars that show, top to bottom.
  QStringList shownBars() const {
    QStringList texts;
    auto* area = window->findChild<QWidget*>("messageBars");
    if (!area || area->isHidden()) return texts;
    for (int i = 0; i < area->layout()->count(); ++i)
      if (QWidget* bar = area->layout()->itemAt(i)->widget(); bar && !bar->isHidden())
        texts << bar->findChild<QLabel*>("messageBarText")->text();
    return texts;
  }
  // The first button of the bar that shows `text`, or null.
  QPushButton* buttonOf(const QString& text) const {
    for (QFrame* bar : window->findChildren<QFrame*>("messageBar"))
      if (!bar->isHidden() && bar->findChild<QLabel*>("messageBarText")->text() == text)
        return bar->findChild<QPushButton*>();
    return nullptr;
  }

  TestDocument* document = nullptr;
  MessageBarStack* bars = nullptr;
  Window* window = nullptr;
};

TEST_F(MessageBarTest, BarsStandAboveTheContentsWarningsFirstAndTheirButtonsSendTheirActions) {
  MessageBarStack::Handle note, warning, laterNote;
  bars->show(note, {MessageBarStyle::kInformation, u"A note", {{u"&Add", "addRow:"}}});
  bars->show(warning, {MessageBarStyle::kWarning, u"A warning", {}});
  bars->show(laterNote, {MessageBarStyle::kInformation, u"A later note", {}});
  EXPECT_EQ(shownBars(), (QStringList{"A warning", "A note", "A later note"}));
  for (QFrame* bar : window->findChildren<QFrame*>("messageBar"))
    EXPECT_EQ(bar->accessibleName(), bar->findChild<QLabel*>("messageBarText")->text())
        << "named by its text";
  auto* tabs = window->findChild<QTabWidget*>("tabView");
  auto* area = window->findChild<QWidget*>("messageBars");
  EXPECT_LT(area->mapTo(window, QPoint(0, area->height())).y(), tabs->mapTo(window, QPoint(0, 0)).y())
      << "above the tabs";

  ASSERT_NE(buttonOf("A note"), nullptr);
  QTest::mouseClick(buttonOf("A note"), Qt::LeftButton);
  EXPECT_EQ(document->actionsReceived, (std::vector<std::string>{"addRow:"}));

  bars->show(note, {MessageBarStyle::kInformation, u"The note again", {}});
  EXPECT_EQ(shownBars(), (QStringList{"A warning", "The note again", "A later note"})) << "in its place";
  bars->hide(warning);
  EXPECT_TRUE(warning.isNone());
  MessageBarStack::Handle none;
  bars->hide(none);
  EXPECT_EQ(shownBars(), (QStringList{"The note again", "A later note"}));
  bars->hide(note);
  bars->show(note, {MessageBarStyle::kInformation, u"A note once more", {}});
  EXPECT_EQ(shownBars(), (QStringList{"A later note", "A note once more"})) << "a new bar after the others";
  bars->hide(note);
  bars->hide(laterNote);
  QApplication::processEvents();
  EXPECT_TRUE(shownBars().empty());
  EXPECT_TRUE(area->isHidden()) << "no room taken";
}

TEST_F(MessageBarTest, TheDefaultButtonTakesTheKeyboardAndGivesItBack) {
  auto* table = window->findChild<QTableView*>("table");
  table->setFocus();
  document->actionsReceived.clear();  // the table tells of its first selection
  MessageBarStack::Handle ask;
  bars->show(ask, {MessageBarStyle::kInformation,
                   u"A question",
                   {{u"&Add", "addRow:"}, {u"&Other", "tableClicked:"}},
                   0});
  QPushButton* add = buttonOf("A question");
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->isDefault());
  EXPECT_EQ(QApplication::focusWidget(), add);
  QTest::keyClick(add, Qt::Key_Return);
  EXPECT_EQ(document->actionsReceived, (std::vector<std::string>{"addRow:"}));

  bars->show(ask, {MessageBarStyle::kInformation,
                   u"The question again",
                   {{u"&Add", "addRow:"}, {u"&Other", "tableClicked:"}},
                   0});
  EXPECT_EQ(QApplication::focusWidget(), buttonOf("The question again")) << "the bar shown again keeps it";
  bars->hide(ask);
  EXPECT_EQ(QApplication::focusWidget(), table) << "back where it was";

  MessageBarStack::Handle plain;
  bars->show(plain, {MessageBarStyle::kInformation, u"No default", {{u"&Add", "addRow:"}}});
  EXPECT_FALSE(buttonOf("No default")->isDefault());
  EXPECT_EQ(QApplication::focusWidget(), table);
  bars->hide(plain);
}

// A text field keeps the keyboard, empty or not: the user may be typing, and a space typed next would
// press the button.
TEST_F(MessageBarTest, ATextFieldKeepsTheKeyboard) {
  auto* field = window->findChild<QLineEdit*>("keyField");
  document->actionsReceived.clear();
  for (const char* typed : {"", "mem"}) {
    SCOPED_TRACE(std::string("the field holds \"") + typed + "\"");
    field->setFocus();
    field->setText(typed);
    MessageBarStack::Handle ask;
    bars->show(ask, {MessageBarStyle::kInformation,
                     u"A question while typing",
                     {{u"&Add", "addRow:"}, {u"&Other", "tableClicked:"}},
                     0});
    EXPECT_TRUE(buttonOf("A question while typing")->isDefault());
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, " size");
    EXPECT_EQ(field->text(), QString(typed) + " size");
    EXPECT_TRUE(document->actionsReceived.empty()) << "nothing pressed";
    bars->hide(ask);
    EXPECT_EQ(QApplication::focusWidget(), field);
  }
}

}  // namespace
}  // namespace trellwick
