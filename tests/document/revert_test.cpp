// Revert to Saved: the question, the file read again into a new store that the document takes only
// when the read succeeds, the read's own questions and failures, and the revert as a step that Undo
// takes back, on the real window with its main menu.

#include <QFile>
#include <QLabel>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "presets/preset_values.h"
#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

constexpr const char* kSaved = "bios.bootDelay = \"5000\"\nmemsize = \"1024\"\n";

class RevertTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VMXEditorTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(loadMainMenu());
    ASSERT_NO_FATAL_FAILURE(openEdited("machine.vmx"));
  }
  // Opens `name` holding kSaved and edits it: one value changed, one entry added.
  void openEdited(const QString& name) {
    ASSERT_NE(open(name, kSaved), nullptr);
    add("memsize", "\"4096\"");
    add("displayName", "\"Changed\"");
    ASSERT_EQ(shownRows(), edited);
  }
  void revert() { choose("revertDocumentToSaved:"); }

  const std::vector<std::string> edited{"bios.bootDelay=\"5000\"", "displayName=\"Changed\"",
                                        "memsize=\"4096\""};
};

TEST_F(RevertTest, RevertAsksFirstAndCancelKeepsTheChanges) {
  answerer.pressButton("Cancel");
  revert();
  ASSERT_EQ(answerer.shown().size(), 1u);
  const testing::ShownDialog& question = answerer.shown()[0];
  EXPECT_EQ(question.text, "Revert to the saved version of “machine.vmx”?");
  EXPECT_EQ(question.informativeText, "Your changes will be lost.");
  EXPECT_EQ(question.buttons, (QStringList{"Revert", "Cancel"}));
  EXPECT_EQ(question.modality, Qt::WindowModal);
  EXPECT_EQ(question.parentWindow, window);
  EXPECT_EQ(shownRows(), edited);
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_EQ(shownCommand("undo:"), "Undo Add or Replace");
}

TEST_F(RevertTest, RevertReadsTheFileAgainAndIsAStepThatUndoTakesBack) {
  // Another program changed the file meanwhile: the revert reads what it holds now.
  writeFile(path("machine.vmx"), "bios.bootDelay = \"10000\"\nmemsize = \"1024\"\n");
  clickRow(2);  // memsize
  answerer.pressButton("Revert");
  revert();
  const std::vector<std::string> reverted{"bios.bootDelay=\"10000\"", "memsize=\"1024\""};
  EXPECT_EQ(shownRows(), reverted);
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_EQ(popUp("preconfigBIOSDelay")->currentIndex(), PRECONFIG_BIOS_DELAY_10000) << "at once";
  EXPECT_EQ(keyField->text(), "memsize") << "the selection stays on its entry, the fields show its value";
  EXPECT_EQ(valueField->text(), "\"1024\"");
  EXPECT_EQ(shownCommand("revertDocumentToSaved:"), "Revert to Saved (disabled)");

  EXPECT_EQ(shownCommand("undo:"), "Undo Revert");
  choose("undo:");
  EXPECT_EQ(shownRows(), edited);
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_EQ(popUp("preconfigBIOSDelay")->currentIndex(), PRECONFIG_BIOS_DELAY_5000);
  choose("redo:");
  EXPECT_EQ(shownRows(), reverted);
  EXPECT_FALSE(document->isDocumentEdited());
  // The steps before the revert stay in the history.
  choose("undo:");
  choose("undo:");
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"bios.bootDelay=\"5000\"", "memsize=\"4096\""}));
  EXPECT_EQ(answerer.shown().size(), 1u);
}

// A revert keeps the selection on the entries selected, by key, where they still exist: the entries
// that come and go around them move their rows, a changed value keeps its row selected, and an entry
// that the file no longer holds leaves the selection, the current row then the first kept one.
TEST_F(RevertTest, ARevertKeepsAScatteredSelectionOnItsEntriesWhereTheyStillExist) {
  struct Case {
    const char* rule;
    std::string onDisk;  // the file as another program left it
    std::string current;
    std::vector<Text> selectedAfter;
    std::string currentAfter;
  };
  const std::string saved =
      "a=\"1\"\nb=\"1\"\nc=\"1\"\nd=\"1\"\ne=\"1\"\nf=\"1\"\ng=\"1\"\nh=\"1\"\ni=\"1\"\n";
  const std::string changed =
      "a=\"1\"\nb=\"1\"\nbb=\"1\"\nd=\"1\"\ndd=\"1\"\ne=\"2\"\nf=\"1\"\ng=\"1\"\nh=\"1\"\ni=\"1\"\n";
  const Case cases[] = {
      {"entries come and go around the selected ones, which keep their selection",
       changed,
       "g",
       {u"a", u"e", u"g", u"i"},
       "g"},
      {"the current entry gone, the first one kept is current", changed, "c", {u"a", u"e", u"g", u"i"}, "a"},
      {"entries before all the selected ones move them down",
       "0a=\"1\"\n0b=\"1\"\n" + saved,
       "e",
       {u"a", u"c", u"e", u"g", u"i"},
       "e"},
      {"the file unchanged but for the edit", saved, "i", {u"a", u"c", u"e", u"g", u"i"}, "i"},
  };
  int file = 0;
  for (const Case& c : cases) {
    const QString name = QString("scattered%1.vmx").arg(++file);
    ASSERT_NE(open(name, saved), nullptr) << c.rule;
    add("k", "\"1\"");  // edited, so that the revert has this entry to take out too
    writeFile(path(name), c.onDisk);
    // a, c, e, g, i and k of the rows a to k.
    document->editTable->selectRowIndexes({0, 2, 4, 6, 8, 9}, false);
    document->editTable->selectRowIndexes({*document->rowOfKey(fromUTF8(c.current))}, true);  // current
    ASSERT_EQ(document->selectedKeys().size(), 6u) << c.rule;
    answerer.pressButton("Revert");
    revert();
    EXPECT_EQ(document->selectedKeys(), c.selectedAfter) << c.rule;
    EXPECT_EQ(keyField->text().toStdString(), c.currentAfter)
        << c.rule << ": the fields show the current one";
    const TextView* current = document->keyOfRow(document->editTable->selectedRow());
    ASSERT_NE(current, nullptr) << c.rule;
    EXPECT_EQ(toUTF8(*current), c.currentAfter) << c.rule;
  }
}

// The line under the table says what the file was read as, also after a revert that read it as
// another set.
TEST_F(RevertTest, TheWindowSaysWhatTheRevertReadTheFileAs) {
  ASSERT_NE(open("western.vmx", ".encoding = \"windows-1252\"\ndisplayName = \"Caf\xE9\"\n"), nullptr);
  add("memsize", "\"4096\"");
  auto* status = window->findChild<QLabel*>("statusText");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), "Edited \u2014 Read as windows-1252; saving writes UTF-8");
  writeFile(path("western.vmx"), "displayName = \"Caf\xC3\xA9\"\n");
  answerer.pressButton("Revert");
  revert();
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"displayName=\"Caf\u00E9\""}));
  EXPECT_EQ(status->text(), "Saved");
  writeFile(path("western.vmx"), ".encoding = \"windows-1252\"\ndisplayName = \"Caf\xE9\"\n");
  add("memsize", "\"4096\"");
  answerer.pressButton("Revert");
  revert();
  EXPECT_EQ(status->text(), "Saved \u2014 Read as windows-1252; saving writes UTF-8");
}

// The read asks and fails as opening does; a read that does not succeed leaves the entries as they
// were, and the reason is told.
TEST_F(RevertTest, AReadThatFailsKeepsTheEntriesAndSaysWhy) {
  const struct {
    const char* rule;
    std::string bytes;  // the file's; empty: deleted
    std::vector<QString> answers;
    std::vector<QString> texts;  // of the alerts after the question
    std::vector<std::string> rows;
  } cases[] = {
      {"an unrecognized line, reading cancelled",
       "memsize = \"2\"\nno equals sign\n",
       {"Cancel"},
       {"Unrecognized line"},
       edited},
      {"an unrecognized line, ignored",
       "memsize = \"2\"\nno equals sign\n",
       {"Ignore and Continue"},
       {"Unrecognized line"},
       {"memsize=\"2\""}},
      {"the file is gone", "", {"OK"}, {"The document “failing2.vmx” could not be reverted."}, edited},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    const QString name = QString("failing%1.vmx").arg(n++);
    ASSERT_NO_FATAL_FAILURE(openEdited(name));
    if (c.bytes.empty())
      ASSERT_TRUE(QFile::remove(QString::fromStdString(path(name))));
    else
      writeFile(path(name), c.bytes);
    const std::size_t before = answerer.shown().size();
    answerer.pressButton("Revert");
    for (const QString& answer : c.answers) answerer.pressButton(answer);
    revert();
    ASSERT_EQ(answerer.shown().size(), before + 1 + c.texts.size());
    for (std::size_t i = 0; i < c.texts.size(); ++i)
      EXPECT_EQ(answerer.shown()[before + 1 + i].text, c.texts[i]);
    EXPECT_EQ(shownRows(), c.rows);
    EXPECT_EQ(document->isDocumentEdited(), c.rows == edited);
    if (c.rows == edited) {
      EXPECT_EQ(shownCommand("undo:"), "Undo Add or Replace") << "no step";
    }
    document->close();
  }
}

}  // namespace
}  // namespace trellwick
