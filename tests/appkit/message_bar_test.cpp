// The bars of a window above its contents: where they stand, their buttons sending their actions along
// the responder chain, a bar shown again in its place, and the default button taking the keyboard and
// giving it back.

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
    controller = document->windowController();
    window = controller->window();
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
  QPushButton* buttonOf(const char* bar) const {
    auto* frame = window->findChild<QFrame*>(bar);
    return frame ? frame->findChild<QPushButton*>() : nullptr;
  }

  TestDocument* document = nullptr;
  WindowController* controller = nullptr;
  Window* window = nullptr;
};

TEST_F(MessageBarTest, BarsStandAboveTheContentsWarningsFirstAndTheirButtonsSendTheirActions) {
  controller->showMessageBar("noteBar", MessageBarStyle::kInformation, u"A note", {{u"&Add", "addRow:"}});
  controller->showMessageBar("warningBar", MessageBarStyle::kWarning, u"A warning", {});
  controller->showMessageBar("laterNoteBar", MessageBarStyle::kInformation, u"A later note", {});
  EXPECT_EQ(shownBars(), (QStringList{"A warning", "A note", "A later note"}));
  auto* tabs = window->findChild<QTabWidget*>("tabView");
  auto* area = window->findChild<QWidget*>("messageBars");
  EXPECT_LT(area->mapTo(window, QPoint(0, area->height())).y(), tabs->mapTo(window, QPoint(0, 0)).y())
      << "above the tabs";

  ASSERT_NE(buttonOf("noteBar"), nullptr);
  QTest::mouseClick(buttonOf("noteBar"), Qt::LeftButton);
  EXPECT_EQ(document->actionsReceived, (std::vector<std::string>{"addRow:"}));

  controller->showMessageBar("noteBar", MessageBarStyle::kInformation, u"The note again", {});
  EXPECT_EQ(shownBars(), (QStringList{"A warning", "The note again", "A later note"})) << "in its place";
  controller->hideMessageBar("warningBar");
  controller->hideMessageBar("noBar");
  EXPECT_EQ(shownBars(), (QStringList{"The note again", "A later note"}));
  controller->hideMessageBar("noteBar");
  controller->hideMessageBar("laterNoteBar");
  QApplication::processEvents();
  EXPECT_TRUE(shownBars().empty());
  EXPECT_TRUE(area->isHidden()) << "no room taken";
}

TEST_F(MessageBarTest, TheDefaultButtonTakesTheKeyboardAndGivesItBack) {
  auto* table = window->findChild<QTableView*>("table");
  table->setFocus();
  document->actionsReceived.clear();  // the table tells of its first selection
  controller->showMessageBar("askBar", MessageBarStyle::kInformation, u"A question",
                             {{u"&Add", "addRow:"}, {u"&Other", "tableClicked:"}}, 0);
  QPushButton* add = buttonOf("askBar");
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->isDefault());
  EXPECT_EQ(QApplication::focusWidget(), add);
  QTest::keyClick(add, Qt::Key_Return);
  EXPECT_EQ(document->actionsReceived, (std::vector<std::string>{"addRow:"}));

  controller->showMessageBar("askBar", MessageBarStyle::kInformation, u"The question again",
                             {{u"&Add", "addRow:"}, {u"&Other", "tableClicked:"}}, 0);
  EXPECT_EQ(QApplication::focusWidget(), buttonOf("askBar")) << "the bar shown again keeps it";
  controller->hideMessageBar("askBar");
  EXPECT_EQ(QApplication::focusWidget(), table) << "back where it was";

  controller->showMessageBar("plainBar", MessageBarStyle::kInformation, u"No default",
                             {{u"&Add", "addRow:"}});
  EXPECT_FALSE(buttonOf("plainBar")->isDefault());
  EXPECT_EQ(QApplication::focusWidget(), table);
  controller->hideMessageBar("plainBar");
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
    controller->showMessageBar("askBar", MessageBarStyle::kInformation, u"A question while typing",
                               {{u"&Add", "addRow:"}, {u"&Other", "tableClicked:"}}, 0);
    EXPECT_TRUE(buttonOf("askBar")->isDefault());
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, " size");
    EXPECT_EQ(field->text(), QString(typed) + " size");
    EXPECT_TRUE(document->actionsReceived.empty()) << "nothing pressed";
    controller->hideMessageBar("askBar");
    EXPECT_EQ(QApplication::focusWidget(), field);
  }
}

}  // namespace
}  // namespace trellwick
