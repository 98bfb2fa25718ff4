// Alerts as the user sees and answers them.

#include "platform/appkit/alert.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "tests/appkit/appkit_fixture.h"

namespace trellwick {
namespace {

using AlertTest = AppkitTest;

TEST_F(AlertTest, QuestionAnswersOneForTheDefaultZeroForTheAlternateAlsoByReturnAndEscape) {
  struct Case {
    const char* name;
    std::function<void(testing::ModalAnswerer&)> answer;
    int result;
  };
  std::vector<Case> cases = {
      {"default button", [](auto& a) { a.pressButton("Ignore and Continue"); }, NSAlertDefaultReturn},
      {"alternate button", [](auto& a) { a.pressButton("Cancel"); }, NSAlertAlternateReturn},
      {"Return", [](auto& a) { a.pressKey(Qt::Key_Return); }, NSAlertDefaultReturn},
      {"Escape", [](auto& a) { a.pressKey(Qt::Key_Escape); }, NSAlertAlternateReturn},
  };
  for (const Case& c : cases) {
    auto alert = Alert::alertWithMessageText(u"Unrecognized line", u"Ignore and Continue", u"Cancel", u"",
                                             u"The line 'x' was not recognized.");
    c.answer(answerer);
    EXPECT_EQ(alert->runModal(), c.result) << c.name;
  }
  ASSERT_EQ(answerer.shown().size(), cases.size());
  const testing::ShownDialog& shown = answerer.shown().back();
  EXPECT_EQ(shown.text, "Unrecognized line");
  EXPECT_EQ(shown.informativeText, "The line 'x' was not recognized.");
  EXPECT_EQ(shown.buttons, (QStringList{"Ignore and Continue", "Cancel"}));
}

TEST_F(AlertTest, AddedButtonsAnswerInOrderFromOneThousandAndNoneAddedShowsOK) {
  struct Case {
    std::vector<Text> buttons;
    QString press;
    int result;
  };
  for (const Case& c : {Case{{u"Save", u"Don't Save", u"Cancel"}, "Don't Save", NSAlertSecondButtonReturn},
                        Case{{u"Save", u"Don't Save", u"Cancel"}, "Cancel", NSAlertThirdButtonReturn},
                        Case{{}, "OK", NSAlertFirstButtonReturn}}) {
    Alert alert;
    for (const Text& title : c.buttons) alert.addButtonWithTitle(title);
    answerer.pressButton(c.press);
    EXPECT_EQ(alert.runModal(), c.result) << c.press.toStdString();
  }
  EXPECT_EQ(answerer.shown().back().buttons, QStringList{"OK"});

  Alert question;  // Escape finds "Cancel" whatever its place
  for (const char16_t* title : {u"Save", u"Cancel", u"Don't Save"}) question.addButtonWithTitle(title);
  answerer.pressKey(Qt::Key_Escape);
  EXPECT_EQ(question.runModal(), NSAlertSecondButtonReturn);
}

TEST_F(AlertTest, TextsShowAsPlainTextNotMarkup) {
  Alert alert;
  alert.setAlertStyle(NSInformationalAlertStyle);
  alert.setMessageText(u"<b>bold</b> &amp;");
  alert.setInformativeText(u"The line '<i>x</i> &lt;' was not recognized.");
  QStringList shownTexts;
  bool allPlain = true;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  answerer.answerWith([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    icon = box->icon();
    for (QLabel* label : box->findChildren<QLabel*>()) {
      if (label->text().isEmpty()) continue;
      shownTexts << label->text();
      allPlain = allPlain && label->textFormat() == Qt::PlainText;
    }
    box->defaultButton()->click();
  });
  alert.runModal();
  EXPECT_TRUE(shownTexts.contains("<b>bold</b> &amp;"));
  EXPECT_TRUE(shownTexts.contains("The line '<i>x</i> &lt;' was not recognized."));
  EXPECT_TRUE(allPlain);
  EXPECT_EQ(icon, QMessageBox::Information);
}

TEST_F(AlertTest, AVeryLongTextShowsItsBeginningAndItsEnd) {
  const Text line = u"The line '" + Text(1000000, u'x') + u"\U0001F600' was not recognized.";
  auto alert =
      Alert::alertWithMessageText(u"Unrecognized line", u"Ignore and Continue", u"Cancel", u"", line);
  answerer.pressKey(Qt::Key_Return);
  EXPECT_EQ(alert->runModal(), NSAlertDefaultReturn);
  ASSERT_EQ(answerer.shown().size(), 1u);
  const QString shown = answerer.shown()[0].informativeText;
  EXPECT_LE(shown.size(), 2004);
  EXPECT_TRUE(shown.startsWith("The line 'xxx"));
  EXPECT_TRUE(shown.endsWith("xxx\U0001F600' was not recognized."))
      << "the character past U+FFFF stays whole";
  EXPECT_TRUE(shown.contains(" \u2026 "));
  EXPECT_EQ(alert->informativeText(), line) << "only what is shown is shortened";
}

}  // namespace
}  // namespace trellwick
