// Reading a file into the document through the document controller: the question about an
// unrecognized line, answered as a user would.

#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

using OpeningTest = VMXEditorTest;

const QString kQuestion = "Unrecognized line";
const QString kQuestionText =
    "The line 'not a setting' was not recognized (not a comment and missing a '='). Do you want to ignore "
    "this "
    "line and try to continue reading the file?";
const QStringList kQuestionButtons{"Ignore and Continue", "Cancel"};

TEST_F(OpeningTest, AReadAnsweredCancelOpensNoWindowAndShowsNoSecondAlert) {
  for (const auto& answer : {std::function<void()>([&] { answerer.pressButton("Cancel"); }),
                             std::function<void()>([&] { answerer.pressKey(Qt::Key_Escape); })}) {
    answer();
    EXPECT_EQ(open("cancelled.vmx", "a = \"1\"\n   not a setting  \nb = \"2\"\n"), nullptr);
    EXPECT_TRUE(controller().documents().empty());
    for (QWidget* widget : QApplication::topLevelWidgets())
      EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className() << " is showing";
  }
  ASSERT_EQ(answerer.shown().size(), 2u) << "one question for each open, nothing of the platform's own";
  for (const auto& shown : answerer.shown()) {
    EXPECT_EQ(shown.text, kQuestion);
    EXPECT_EQ(shown.informativeText, kQuestionText) << "the line is shown trimmed";
    EXPECT_EQ(shown.buttons, kQuestionButtons);
  }
}

TEST_F(OpeningTest, IgnoreAndContinueDropsTheLineAndOpensTheRest) {
  answerer.pressButton("Ignore and Continue");
  answerer.pressKey(Qt::Key_Return);  // Return answers the default button
  ASSERT_NE(open("ignored.vmx", "a = \"1\"\nnot a setting\nb = \"2\"\nnot a setting\n"), nullptr);
  ASSERT_EQ(answerer.shown().size(), 2u);
  EXPECT_EQ(answerer.shown()[1].informativeText, kQuestionText);
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"a=\"1\"", "b=\"2\""}));
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(document->isDocumentEdited());
}

}  // namespace
}  // namespace trellwick
