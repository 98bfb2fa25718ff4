// Reading a file into the document through the document controller: the question about an
// unrecognized line, answered as a user would.

#include <fcntl.h>
#include <unistd.h>

#include "document/document_alerts.h"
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

TEST_F(OpeningTest, TheQuestionQuotesTheLineLiterally) {
  answerer.pressButton("Ignore and Continue");
  ASSERT_NE(open("format.vmx", "a = 1\n  100% %s %d %@ <b>&amp;\t\n"), nullptr);
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].informativeText,
            "The line '100% %s %d %@ <b>&amp;' was not recognized (not a comment and missing a '='). Do you "
            "want to ignore this line and try to continue reading the file?");
}

// A file too long or in no encoding the reader knows opens nothing and says why. A file in no encoding
// cannot be made where ICU has Mac OS Roman (every byte decodes), so the alerts are shown for the
// reader's outcomes directly; a file too long is opened below.
TEST_F(OpeningTest, ReadFailuresAreToldInTheirOwnWords) {
  struct Case {
    VMXReadResult result;
    QString text;
    QString informativeText;
  };
  const Case cases[] = {
      {{VMXReadResult::kNotDecodable},
       "Error while reading file",
       "The most probable cause is an unrecognized encoding - a file that is not valid UTF-8 is read in the "
       "character set its .encoding setting names, else as Mac OS Roman, which this system has no converter "
       "for. If you're sure the file is valid, please send me a (simple) copy that triggers this error."},
      {{VMXReadResult::kTooBig},
       "File too big",
       "Wow, that's a huge file, longer than 2147483646 characters! Giving up, it's too much for me to "
       "handle. (Also, let me know if you ever see this, since that's a ridiculously long vmx file)."},
  };
  for (const Case& c : cases) {
    answerer.pressKey(Qt::Key_Return);
    showReadFailure(nullptr, c.result);
  }
  showReadFailure(nullptr, {VMXReadResult::kCancelled});  // the user has just answered: nothing more
  ASSERT_EQ(answerer.shown().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(answerer.shown()[i].text, cases[i].text);
    EXPECT_EQ(answerer.shown()[i].informativeText, cases[i].informativeText);
    EXPECT_EQ(answerer.shown()[i].buttons, QStringList{"OK"});
  }
}

// A file of more bytes than any text under the limit can have is refused from its size, without a page
// of it read (this one is a hole of 9 GiB that takes no disk space), with the reader's own alert.
TEST_F(OpeningTest, AFileTooLongByItsSizeAloneShowsTheReadersAlert) {
  const std::string huge = path("huge.vmx");
  const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{9} << 30), 0);
  ::close(fd);
  answerer.pressKey(Qt::Key_Return);
  EXPECT_EQ(openFile(huge), nullptr);
  EXPECT_TRUE(controller().documents().empty());
  ASSERT_EQ(answerer.shown().size(), 1u) << "the reader's alert, nothing of the platform's own";
  EXPECT_EQ(answerer.shown()[0].text, "File too big");
  EXPECT_TRUE(answerer.shown()[0].informativeText.contains("longer than 2147483646 characters"));
}

}  // namespace
}  // namespace trellwick
