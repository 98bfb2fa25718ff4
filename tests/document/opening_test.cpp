// Reading a file into the document through the document controller: the question about an
// unrecognized line, answered as a user would.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/document_alerts.h"
#include "platform/foundation/memory_limits.h"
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

// A document whose process can have as much memory as `availableText` says, as the machine's
// MemAvailable line; the other limits cannot be read.
class VMXEditorInLittleMemory : public VMXEditor {
 public:
  // 1,024,000 bytes more than the 32 MiB that an operation leaves the toolkit.
  static inline std::string availableText = "MemAvailable: 33768 kB\n";

  MemorySources memorySources() const override {
    return {[](const std::string& path) -> std::optional<std::string> {
              if (path == "/proc/meminfo") return availableText;
              return std::nullopt;
            },
            [] { return std::optional<std::uint64_t>(); }};
  }
};

class OpeningInLittleMemoryTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VMXEditorTest::SetUp());
    setResourceClasses(
        {.delegates = {}, .documents = {{"VMXEditor", makeInstance<VMXEditorInLittleMemory>}}});
  }

  // A file of about 200 kB, whose opening needs more than the 1 MB that is available.
  static std::string largeFile() {
    std::string bytes;
    for (int i = 0; bytes.size() < 200000; ++i)
      bytes += "key" + std::to_string(i) + " = \"" + std::to_string(i) + "\"\n";
    return bytes;
  }
};

// Refused from its size before a byte is read, where reading it would have the process ended for want
// of memory; the other file, which fits, still opens.
TEST_F(OpeningInLittleMemoryTest, AFileThatCannotFitIsRefusedBeforeItIsReadAndAnotherStillOpens) {
  const std::string bytes = largeFile();
  writeFile(path("large.vmx"), bytes);
  answerer.pressKey(Qt::Key_Return);
  EXPECT_EQ(openFile(path("large.vmx")), nullptr);
  EXPECT_TRUE(controller().documents().empty()) << "no window for it";
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].text, "There is not enough memory to open \u201Clarge.vmx\u201D.");
  const std::uint64_t needed = bytes.size() * 7;
  EXPECT_EQ(
      answerer.shown()[0].informativeText,
      QString::fromStdString("Reading it needs about " + byteCountText(needed, Rounding::kUp) +
                             "; 1.0 MB are available. Close other documents or programs and try again."));
  EXPECT_EQ(answerer.shown()[0].buttons, QStringList{"OK"});

  ASSERT_NE(open("small.vmx", "memsize = \"512\"\n"), nullptr);
  ASSERT_EQ(controller().documents().size(), 1u);
  EXPECT_EQ(shownRows(), std::vector<std::string>{"memsize=\"512\""});
}

// A revert that would not fit reads nothing and keeps the document as it was, edits and all.
TEST_F(OpeningInLittleMemoryTest, ARevertThatCannotFitKeepsTheDocument) {
  ASSERT_NE(open("grown.vmx", "memsize = \"512\"\n"), nullptr);
  add("annotation", "\"mine\"");
  writeFile(path("grown.vmx"), largeFile());
  answerer.pressButton("Revert");
  answerer.pressKey(Qt::Key_Return);
  document->revertDocumentToSaved();
  ASSERT_EQ(answerer.shown().size(), 2u);
  EXPECT_EQ(answerer.shown()[1].text, "There is not enough memory to revert \u201Cgrown.vmx\u201D.");
  EXPECT_TRUE(answerer.shown()[1].informativeText.startsWith("Reading it needs about 1."));
  EXPECT_TRUE(answerer.shown()[1].informativeText.endsWith(
      "; 1.0 MB are available. Close other documents or programs and try again. Your changes are kept."));
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"annotation=\"mine\"", "memsize=\"512\""}));
  EXPECT_TRUE(document->isDocumentEdited());
}

}  // namespace
}  // namespace trellwick
