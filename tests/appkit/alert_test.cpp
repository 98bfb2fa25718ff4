// Alerts as the user sees and answers them.

#include "platform/appkit/alert.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/appkit/text_conversion.h"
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
    // The answer is queued before the alert runs, because runModal returns only once the dialog
    // has been answered.
    c.answer(answerer);
    EXPECT_EQ(alert->runModal(), c.result) << c.name;
  }
  // The record runs on across the loop, so four cases must leave four dialogs; back() is the one
  // answered by Escape.
  ASSERT_EQ(answerer.shown().size(), cases.size());
  const testing::ShownDialog& shown = answerer.shown().back();
  EXPECT_EQ(shown.text, "Unrecognized line");
  EXPECT_EQ(shown.informativeText, "The line 'x' was not recognized.");
  EXPECT_EQ(shown.buttons, (QStringList{"Ignore and Continue", "Cancel"}));
}

TEST_F(AlertTest, EachButtonAnswersItsOwnValueAndAnAlertWithNoButtonsShowsOK) {
  struct Case {
    const char* name;
    std::function<void(testing::ModalAnswerer&)> answer;
    int result;
  };
  std::vector<Case> cases = {
      {"default button", [](auto& a) { a.pressButton("Save"); }, NSAlertDefaultReturn},
      {"alternate button", [](auto& a) { a.pressButton("Cancel"); }, NSAlertAlternateReturn},
      {"other button", [](auto& a) { a.pressButton("Don't Save"); }, NSAlertOtherReturn},
      {"Escape, past the other button", [](auto& a) { a.pressKey(Qt::Key_Escape); }, NSAlertAlternateReturn},
  };
  for (const Case& c : cases) {
    auto alert = Alert::alertWithMessageText(u"Save?", u"Save", u"Cancel", u"Don't Save", u"");
    c.answer(answerer);
    EXPECT_EQ(alert->runModal(), c.result) << c.name;
  }
  EXPECT_EQ(answerer.shown().back().buttons, (QStringList{"Save", "Cancel", "Don't Save"}));

  Alert message;
  answerer.pressKey(Qt::Key_Escape);  // a lone button is also the one Escape presses
  EXPECT_EQ(message.runModal(), NSAlertDefaultReturn);
  EXPECT_EQ(answerer.shown().back().buttons, QStringList{"OK"});
}

// The default button is titled Cancel here and the alternate Keep Editing, so choosing Escape's
// button by its wording would give NSAlertDefaultReturn and fail the test.
TEST_F(AlertTest, EscapeAnswersTheAlternateButtonNotATitle) {
  auto alert = Alert::alertWithMessageText(u"Close?", u"Cancel", u"Keep Editing", u"", u"");  // only titles
  answerer.pressKey(Qt::Key_Escape);
  EXPECT_EQ(alert->runModal(), NSAlertAlternateReturn);
}

TEST_F(AlertTest, ButtonsTakeTheirRolesForTheDesktopsOrderAndTheirMnemonicsPressThem) {
  struct Case {
    Qt::Key key;  // with Alt
    int result;
  };
  // The ampersand marks the mnemonic letter, so Alt+N belongs to "Do&n't Save", not to the first
  // letter of that title.
  for (const Case& c : {Case{Qt::Key_S, NSAlertDefaultReturn}, Case{Qt::Key_N, NSAlertOtherReturn},
                        Case{Qt::Key_C, NSAlertAlternateReturn}}) {
    auto alert = Alert::alertWithMessageText(u"Save?", u"&Save", u"&Cancel", u"Do&n't Save", u"");
    std::vector<QMessageBox::ButtonRole> roles;
    answerer.answerWith([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      // The buttons themselves keep the ampersands in their texts, so the comparison needs them;
      // the answerer's record, checked at the end, has them removed.
      for (QAbstractButton* button : box->findChild<QDialogButtonBox*>()->buttons())
        if (button->text() == "&Save" || button->text() == "Do&n't Save" || button->text() == "&Cancel")
          roles.push_back(box->buttonRole(button));
      modal->activateWindow();  // a mnemonic works in the active window
      // A failure here is recorded without leaving the lambda, since an early return would leave
      // the dialog open and runModal waiting.
      if (!QTest::qWaitForWindowActive(modal)) ADD_FAILURE() << "the alert did not become active";
      QTest::keyClick(modal, c.key, Qt::AltModifier);
      // A mnemonic clicks its button as a user sees it, pressed and then released a moment later.
      if (!QTest::qWaitFor([modal] { return !modal->isVisible(); })) {  // it pressed nothing
        ADD_FAILURE() << "Alt+" << c.key << " answered nothing";
        // Escape closes the alert that the mnemonic left open, so that runModal returns and the
        // loop goes on to the next key.
        QTest::keyClick(modal, Qt::Key_Escape);
      }
    });
    EXPECT_EQ(alert->runModal(), c.result) << c.key;
    // The order of the buttons may differ between desktops, so the roles are sorted into enum
    // order: accept, reject, destructive. Comparing whole vectors also catches a missing or
    // repeated button.
    std::sort(roles.begin(), roles.end());
    EXPECT_EQ(roles, (std::vector<QMessageBox::ButtonRole>{QMessageBox::AcceptRole, QMessageBox::RejectRole,
                                                           QMessageBox::DestructiveRole}));
  }
  EXPECT_EQ(answerer.shown().back().buttons, (QStringList{"Save", "Cancel", "Don't Save"}));
}

TEST_F(AlertTest, AFileNameIsNeverBrokenAcrossLines) {
  for (const char16_t* name : {u"build-server.vmx", u"my build server.vmx", u"a/b-c_d.e+f(1).vmx"}) {
    const Text shown = unbrokenName(name);
    QString plain = toQString(shown);
    // Undoing the two changes must give the name back. The names in the list hold neither U+2060
    // nor U+00A0, so nothing of their own is lost.
    EXPECT_EQ(plain.remove(QChar(0x2060)).replace(QChar(0x00A0), ' '), toQString(name))
        << "only joiners are added and spaces made no-break";
    // Laid out far narrower than the name, the text breaks only outside the quoted name.
    const QString text =
        "Do you want to save the changes you made in the document \u201C" + toQString(shown) + "\u201D?";
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    // WordWrap breaks only where the text allows a break. A mode that may wrap anywhere would
    // split the name at this width whatever characters it held.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // A line takes its share of the text when its width is set, so that comes before the next
    // createLine, which returns an invalid line once the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
      line.setLineWidth(20);
    layout.endLayout();
    // The opening quote is at index 57, so from is 58, the first character of the name. A line may
    // start there, between quote and name, but not at 59.
    const qsizetype from = text.indexOf(QChar(0x201C)) + 1;
    const qsizetype to = text.indexOf(QChar(0x201D));
    for (int i = 0; i < layout.lineCount(); ++i) {
      const qsizetype start = layout.lineAt(i).textStart();
      EXPECT_FALSE(start > from && start < to) << "a line begins inside " << toQString(name).toStdString();
    }
  }
}

// Read as rich text, the tags would vanish and the entities would turn into single characters.
// QLabel::text() returns the string as set in either case, so the label's format is checked too.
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
  // allPlain starts true and would stay so with no labels at all; these two checks prove that the
  // labels were seen.
  EXPECT_TRUE(shownTexts.contains("<b>bold</b> &amp;"));
  EXPECT_TRUE(shownTexts.contains("The line '<i>x</i> &lt;' was not recognized."));
  EXPECT_TRUE(allPlain);
  EXPECT_EQ(icon, QMessageBox::Information);
}

TEST_F(AlertTest, AVeryLongTextShowsItsBeginningAndItsEnd) {
  // The emoji takes two UTF-16 units, so the text is 10 + 1000000 + 2 + 21 = 1000033 units long,
  // and the emoji starts 23 units before its end.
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
  // The input has no ellipsis, so this one stands where the middle was left out.
  EXPECT_TRUE(shown.contains(" \u2026 "));
}

}  // namespace
}  // namespace trellwick
