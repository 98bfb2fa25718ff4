// A file whose save in place was cut short (its previous version left in the hidden copy beside it)
// opens after a question, on the real alert answered as a user would: restore the previous version,
// or keep the file as it is. Either answer removes the copy; a restore that fails says why and opens
// nothing.

#include <sys/stat.h>

#include <QAbstractButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/file_saving.h"
#include "tests/appkit/appkit_fixture.h"

namespace trellwick {
namespace {

const std::string kPrevious = "memsize=512\ndisplayName=Build server\n";
// What a save cut short leaves: the start of the new text over the old one.
const std::string kCutShort = "memsize=1024\ndisplayName=Build server\n";

class InterruptedSaveTest : public AppkitTest {
 protected:
  // `name` in the folder holding kCutShort, with its copy holding kPrevious.
  std::string makeCutShort(const QString& name) {
    const std::string file = path(name);
    writeFile(file, kCutShort);
    writeFile(savingCopyPath(file), kPrevious);
    return file;
  }
  std::set<std::string> namesInFolder() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString()))
      names.insert(entry.path().filename().string());
    return names;
  }
  static std::vector<std::pair<Text, Text>> rowsOf(const std::string& bytes) {
    TestDocument reader;
    Error error;
    EXPECT_TRUE(reader.readFromData(bytes, "Test document", &error));
    return reader.rows;
  }
};

TEST_F(InterruptedSaveTest, TheQuestionRestoresThePreviousVersionOrKeepsTheFileAsItIs) {
  struct Case {
    QString answer;
    std::string opened;
  };
  const Case cases[] = {{"Restore Previous Version", kPrevious}, {"Keep File as It Is", kCutShort}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.toStdString());
    const QString name = QStringLiteral("machine%1.tdoc").arg(n++);
    const std::string file = makeCutShort(name);
    answerer.pressButton(c.answer);
    auto* document = dynamic_cast<TestDocument*>(controller().openDocumentWithContentsOfFile(file));

    ASSERT_NE(document, nullptr) << "the file did not open";
    EXPECT_EQ(document->rows, rowsOf(c.opened));
    EXPECT_EQ(readFile(file), c.opened);
    EXPECT_EQ(namesInFolder().count(".machine" + std::to_string(n - 1) + ".tdoc.trellwick-saving"), 0u)
        << "the copy stayed";
    EXPECT_FALSE(document->isDocumentEdited());
    ASSERT_FALSE(answerer.shown().empty());
    const testing::ShownDialog& question = answerer.shown().back();
    EXPECT_EQ(question.className, "QMessageBox");
    EXPECT_EQ(question.title, name);
    EXPECT_EQ(question.modality, Qt::ApplicationModal) << "no document window yet to be modal to";
    EXPECT_EQ(question.text, "\u201C" + name + "\u201D was not saved completely.");
    EXPECT_EQ(question.informativeText,
              "A save of this file was cut short. Appkit Test kept the previous version beside it.");
    EXPECT_EQ(question.buttons, (QStringList{"Restore Previous Version", "Keep File as It Is"}));
  }
  EXPECT_EQ(answerer.shown().size(), std::size(cases));
}

// Both answers change what is on disk: Escape answers neither, the user picks one; Return picks the
// default, restoring.
TEST_F(InterruptedSaveTest, EscapeAnswersNothingAndReturnRestores) {
  const std::string file = makeCutShort("keys.tdoc");
  bool shownAfterEscape = false;
  answerer.answerWith([&shownAfterEscape](QWidget* modal) {
    QTest::keyClick(modal, Qt::Key_Escape);
    shownAfterEscape = modal->isVisible();
    QTest::keyClick(modal, Qt::Key_Return);
  });
  Document* document = controller().openDocumentWithContentsOfFile(file);

  EXPECT_TRUE(shownAfterEscape) << "Escape answered the question";
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(readFile(file), kPrevious);
  EXPECT_EQ(namesInFolder(), std::set<std::string>{"keys.tdoc"});
}

// Through a symbolic link, the copy is the one beside the file the link leads to, also where that file
// is gone; restored, it is written through the link, which stays a link. The question names the link.
TEST_F(InterruptedSaveTest, ThroughASymbolicLinkTheCopyBesideTheFileItLeadsToIsOffered) {
  struct Case {
    const char* name;
    bool fileThere;
  };
  const Case cases[] = {{"a link to the file", true}, {"a link to a file that is gone", false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = path(QStringLiteral("target%1.tdoc").arg(n));
    const QString link = QStringLiteral("link%1.tdoc").arg(n++);
    if (c.fileThere) writeFile(target, kCutShort);
    writeFile(savingCopyPath(target), kPrevious);
    std::filesystem::create_symlink(target, path(link));
    answerer.pressButton("Restore Previous Version");
    auto* document = dynamic_cast<TestDocument*>(controller().openDocumentWithContentsOfFile(path(link)));

    ASSERT_NE(document, nullptr) << "the file did not open";
    EXPECT_EQ(document->rows, rowsOf(kPrevious));
    EXPECT_EQ(readFile(target), kPrevious);
    EXPECT_TRUE(std::filesystem::is_symlink(path(link)));
    EXPECT_FALSE(std::filesystem::exists(savingCopyPath(target))) << "the copy stayed";
    ASSERT_FALSE(answerer.shown().empty());
    EXPECT_EQ(answerer.shown().back().text, "\u201C" + link + "\u201D was not saved completely.");
  }
  EXPECT_EQ(answerer.shown().size(), std::size(cases));
}

TEST_F(InterruptedSaveTest, NoCopyOrACopyOfTheFilesOwnBytesOpensWithoutAQuestion) {
  writeFile(path("plain.tdoc"), kCutShort);
  EXPECT_NE(controller().openDocumentWithContentsOfFile(path("plain.tdoc")), nullptr);
  // Cut short before the save wrote to the file: nothing to offer back.
  writeFile(path("same.tdoc"), kPrevious);
  writeFile(savingCopyPath(path("same.tdoc")), kPrevious);
  EXPECT_NE(controller().openDocumentWithContentsOfFile(path("same.tdoc")), nullptr);

  EXPECT_TRUE(answerer.shown().empty());
  EXPECT_EQ(namesInFolder(), (std::set<std::string>{"plain.tdoc", "same.tdoc"}));
}

TEST_F(InterruptedSaveTest, ARestoreThatFailsSaysWhyKeepsTheCopyAndOpensNothing) {
  // A folder has taken the file's name since: nothing can be written there.
  const std::string file = path("moved.tdoc");
  ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
  writeFile(savingCopyPath(file), kPrevious);
  answerer.pressButton("Restore Previous Version");
  answerer.pressButton("OK");

  EXPECT_EQ(controller().openDocumentWithContentsOfFile(file), nullptr);
  ASSERT_EQ(answerer.shown().size(), 2u);
  EXPECT_EQ(answerer.shown()[1].title, "moved.tdoc");
  EXPECT_EQ(answerer.shown()[1].text,
            "The previous version of \u201Cmoved.tdoc\u201D could not be restored.");
  EXPECT_EQ(answerer.shown()[1].informativeText, "Is a directory");
  EXPECT_EQ(readFile(savingCopyPath(file)), kPrevious) << "the copy is kept for the next try";
  EXPECT_TRUE(controller().documents().empty());
}

}  // namespace
}  // namespace trellwick
