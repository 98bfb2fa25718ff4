// Reading a file into the document through the document controller: the question about an
// unrecognized line, answered as a user would, and a revert that reloads the table and the pop-ups.

#include "presets/preset_values.h"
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

TEST_F(OpeningTest, ARevertReloadsTheTableAndThePopUpsFromTheFile) {
  ASSERT_NE(open("revert.vmx", "a = \"1\"\nb = \"2\"\nbios.bootDelay = \"1000\"\nc = \"3\"\n"), nullptr);
  clickRow(3);
  add("d", "\"4\"");
  writeFile(path("revert.vmx"), "bios.bootDelay = \"10000\"\n");

  answerer.pressButton("Revert");
  EXPECT_TRUE(document->revertDocumentToSaved());
  EXPECT_EQ(document->editTable->numberOfRows(), 1);
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"bios.bootDelay=\"10000\""}));
  EXPECT_EQ(document->editTable->selectedRow(), -1) << "the selected row is gone with the old store";
  EXPECT_EQ(popUp("preconfigBIOSDelay")->currentIndex(), PRECONFIG_BIOS_DELAY_10000);
  EXPECT_FALSE(document->isDocumentEdited());
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(
      answerer.shown()[0].text,
      "Do you want to revert to the most recently saved version of the document \u201Crevert.vmx\u201D?");

  // The table still works on the new store.
  clickRow(0);
  EXPECT_EQ(keyField->text(), "bios.bootDelay");
  clickDelete();
  EXPECT_TRUE(shownRows().empty());
}

// While the question of a revert is up, the table repaints with the count of its last reload over a
// store that holds only the lines read so far.
TEST_F(OpeningTest, WhileARevertAsksTheTableDrawsOnlyWhatTheNewStoreHas) {
  ASSERT_NE(open("halfway.vmx", "a = \"1\"\nb = \"2\"\nc = \"3\"\n"), nullptr);
  writeFile(path("halfway.vmx"), "a = \"1\"\nnot a setting\nb = \"2\"\n");
  std::vector<std::string> rowsDuringTheQuestion;
  answerer.answerWith([&](QWidget* question) {
    table->viewport()->repaint();
    rowsDuringTheQuestion = shownRows();
    QTest::keyClick(question, Qt::Key_Escape);
  });
  EXPECT_FALSE(document->revertDocumentToSaved());
  EXPECT_EQ(rowsDuringTheQuestion, (std::vector<std::string>{"a=\"1\"", "=", "="}));
  // The read stopped at the line; the window shows what it holds and the document is marked, so that
  // it does not close without asking.
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"a=\"1\""}));
  EXPECT_TRUE(document->isDocumentEdited());
  answerer.pressButton("Don't Save");
  window->close();
}

}  // namespace
}  // namespace trellwick
