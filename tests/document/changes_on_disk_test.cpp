// The open file watched: another program's change, a deletion and the running machine's lock folder
// shown in bars above the tabs, Reload and Keep my version, the document's own saves raising none, and
// the status line, on the real window with real files changed by other processes.

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/event_filter.h"
#include "platform/appkit/file_change_notifier.h"
#include "platform/foundation/file_system.h"
#include "tests/document/vmx_editor_fixture.h"
#include "tests/foundation/faulty_file_system.h"
#include "tests/model/saved_header.h"

namespace trellwick {
namespace {

constexpr const char* kFile = "memsize = \"1024\"\ndisplayName = \"Lab\"\n";
const std::vector<std::string> kRows{"displayName=\"Lab\"", "memsize=\"1024\""};

// What a bar shows as the user reads it: its text and the titles of its buttons.
struct ShownBar {
  QString text;
  QStringList buttons;
  friend bool operator==(const ShownBar&, const ShownBar&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ShownBar& bar) {
    return out << bar.text.toStdString() << " [" << bar.buttons.join(", ").toStdString() << "]";
  }
};

QString asRead(QString text) { return text.remove(QChar(0x2060)).replace(QChar(0x00A0), QLatin1Char(' ')); }

ShownBar kChanged(const QString& name) {
  return {"“" + name + "” was changed by another program.", {"Reload", "Keep my version"}};
}
ShownBar kGone(const QString& name) {
  return {"“" + name + "” was deleted or moved. Save writes it again.", {"Save", "Close"}};
}
ShownBar kRunning(const QString& name) {
  return {"The virtual machine of “" + name +
              "” seems to be running. It may overwrite your changes when it stops.",
          {}};
}

class ChangesOnDiskTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VMXEditorTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(loadMainMenu());
    // Counts each time a bar comes into view.
    barsRaised = std::make_unique<EventFilter>([this](QObject* watched, QEvent* event) {
      if (event->type() == QEvent::Show && watched->objectName() == "messageBar")
        ++raised[asRead(watched->findChild<QLabel*>("messageBarText")->text())];
      return false;
    });
    QApplication::instance()->installEventFilter(barsRaised.get());
  }
  void TearDown() override {
    QApplication::instance()->removeEventFilter(barsRaised.get());
    VMXEditorTest::TearDown();
  }

  // The bars above the tabs, top to bottom.
  std::vector<ShownBar> shownBars() const {
    std::vector<ShownBar> shown;
    auto* area = window->findChild<QWidget*>("messageBars");
    if (!area || area->isHidden()) return shown;
    for (int i = 0; i < area->layout()->count(); ++i) {
      QWidget* bar = area->layout()->itemAt(i)->widget();
      if (!bar || bar->isHidden()) continue;
      ShownBar seen{asRead(bar->findChild<QLabel*>("messageBarText")->text()), {}};
      for (QPushButton* button : bar->findChildren<QPushButton*>())
        seen.buttons << testing::withoutMnemonic(button->text());
      shown.push_back(seen);
    }
    return shown;
  }
  // Runs the event loop until the bars are `expected`; false when they are not by a deadline well
  // past the quiet period the watch waits for.
  bool waitForBars(const std::vector<ShownBar>& expected) {
    return QTest::qWaitFor([&] { return shownBars() == expected; }, 20 * FileChangeNotifier::kQuietPeriod);
  }
  // Runs the event loop long enough for the watch to have told of any change before.
  static void runPastTheQuietPeriod() { QTest::qWait(3 * FileChangeNotifier::kQuietPeriod); }

  // The button titled `title` of the bar that shows the text of `bar`; a failure when there is none.
  QPushButton* barButton(const ShownBar& bar, const QString& title) const {
    for (auto* frame : window->findChildren<QFrame*>("messageBar"))
      if (!frame->isHidden() && asRead(frame->findChild<QLabel*>("messageBarText")->text()) == bar.text)
        for (QPushButton* button : frame->findChildren<QPushButton*>())
          if (testing::withoutMnemonic(button->text()) == title) return button;
    ADD_FAILURE() << "no button " << title.toStdString() << " on " << bar;
    static QPushButton none;
    return &none;
  }

  // Runs `command` in a shell of its own, as another program, and waits for it to end.
  static void byAnotherProgram(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // The path of `name` quoted for the shell.
  std::string quoted(const QString& name) const { return "'" + path(name) + "'"; }

  QString statusLine() const {
    auto* status = window->findChild<QLabel*>("statusText");
    return status ? status->text() : "(none)";
  }

  int barsRaisedInAll() const {
    int all = 0;
    for (const auto& [text, times] : raised) all += times;
    return all;
  }

  std::map<QString, int> raised;  // by the bar's text
  std::unique_ptr<EventFilter> barsRaised;
};

// Each kind of change by another program shows the bar, with Reload the default button that Return
// presses while there are no unsaved changes; the reload takes the file as it is now, and Undo takes
// the reload back as one step.
TEST_F(ChangesOnDiskTest, AChangeByAnotherProgramShowsTheBarAndReloadReadsTheFile) {
  const struct Case {
    const char* rule;
    std::string command;  // %F: the file
    std::vector<std::string> rows;
  } cases[] = {
      {"a line appended", "echo 'numvcpus = \"2\"' >> %F",
       {"displayName=\"Lab\"", "memsize=\"1024\"", "numvcpus=\"2\""}},
      {"replaced by a rename over its name",
       "printf 'annotation = \"new\"\\n' > %F.new && mv %F.new %F",
       {"annotation=\"new\""}},
      {"deleted and written again", "rm %F && printf 'memsize = \"2048\"\\n' > %F", {"memsize=\"2048\""}},
      {"only its times set", "touch -d '2001-02-03 04:05:06' %F", kRows},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const QString name = QString("changed%1.vmx").arg(n++);
    ASSERT_NE(open(name, kFile), nullptr);
    EXPECT_EQ(statusLine(), "Saved");
    std::string command = c.command;
    for (std::size_t at; (at = command.find("%F")) != std::string::npos;)
      command.replace(at, 2, quoted(name));
    ASSERT_NO_FATAL_FAILURE(byAnotherProgram(command));
    ASSERT_TRUE(waitForBars({kChanged(name)})) << ::testing::PrintToString(shownBars());
    EXPECT_EQ(shownRows(), kRows) << "nothing is read without asking";
    EXPECT_EQ(statusLine(), "Changed on disk");
    QPushButton* reload = barButton(kChanged(name), "Reload");
    EXPECT_TRUE(reload->isDefault());
    ASSERT_EQ(window->focusWidget(), reload) << "Return presses it";

    QTest::keyClick(window->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(shownRows(), c.rows);
    EXPECT_TRUE(shownBars().empty());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(statusLine(), "Saved");
    if (c.rows != kRows) {
      EXPECT_EQ(shownCommand("undo:"), "Undo Reload");
      choose("undo:");
      EXPECT_EQ(shownRows(), kRows);
      EXPECT_EQ(statusLine(), "Edited");
    }
    runPastTheQuietPeriod();
    EXPECT_TRUE(shownBars().empty()) << "the reload is the document's own read";
    EXPECT_EQ(raised[kChanged(name).text], 1);
    raised.clear();
    document->close();
  }
  EXPECT_TRUE(answerer.shown().empty());
}

// With unsaved changes the bar has no default button and leaves the keyboard where it was; Reload
// still takes the file, and Undo gives the edits back.
TEST_F(ChangesOnDiskTest, AReloadOverUnsavedChangesIsOneStepThatUndoTakesBack) {
  ASSERT_NE(open("edited.vmx", kFile), nullptr);
  add("ethernet0.present", "\"TRUE\"");
  const std::vector<std::string> edited{"displayName=\"Lab\"", "ethernet0.present=\"TRUE\"",
                                        "memsize=\"1024\""};
  ASSERT_EQ(shownRows(), edited);
  // The widget that has the keyboard (which the window's own note of its focus may not be, once a
  // completion list under a field has come and gone).
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'memsize = \"8192\"' >> " + quoted("edited.vmx")));
  ASSERT_TRUE(waitForBars({kChanged("edited.vmx")}));
  EXPECT_EQ(statusLine(), "Changed on disk");
  QPushButton* reload = barButton(kChanged("edited.vmx"), "Reload");
  EXPECT_FALSE(reload->isDefault());
  EXPECT_EQ(QApplication::focusWidget(), focus);

  QTest::mouseClick(reload, Qt::LeftButton);
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"displayName=\"Lab\"", "memsize=\"8192\""}));
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_TRUE(shownBars().empty());
  choose("undo:");
  EXPECT_EQ(shownRows(), edited);
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_EQ(statusLine(), "Edited");
  EXPECT_TRUE(answerer.shown().empty());
}

// A reload reads as opening does: its questions are the opening's, and one that is cancelled, or a file
// that cannot be read, leaves the entries as they were and the bar where it is.
TEST_F(ChangesOnDiskTest, AReloadThatDoesNotReadKeepsTheEntriesAndTheBar) {
  ASSERT_NE(open("broken.vmx", kFile), nullptr);
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'not a setting' >> " + quoted("broken.vmx")));
  ASSERT_TRUE(waitForBars({kChanged("broken.vmx")}));
  answerer.pressButton("Cancel");
  QTest::mouseClick(barButton(kChanged("broken.vmx"), "Reload"), Qt::LeftButton);
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].text, "Unrecognized line");
  EXPECT_EQ(shownRows(), kRows);
  EXPECT_EQ(shownBars(), (std::vector<ShownBar>{kChanged("broken.vmx")}));

  answerer.pressButton("Ignore and Continue");
  QTest::mouseClick(barButton(kChanged("broken.vmx"), "Reload"), Qt::LeftButton);
  ASSERT_EQ(answerer.shown().size(), 2u);
  EXPECT_EQ(shownRows(), kRows) << "the file's settings, the unrecognized line left out";
  EXPECT_TRUE(shownBars().empty());
}

// A file that has become unreadable between the bar and the click says so, as Revert to Saved does.
TEST_F(ChangesOnDiskTest, AReloadOfAFileThatCannotBeReadSaysWhy) {
  ASSERT_NE(open("folder.vmx", kFile), nullptr);
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'theirs = \"2\"' >> " + quoted("folder.vmx")));
  ASSERT_TRUE(waitForBars({kChanged("folder.vmx")}));
  ASSERT_NO_FATAL_FAILURE(
      byAnotherProgram("rm " + quoted("folder.vmx") + " && mkdir " + quoted("folder.vmx")));
  answerer.pressButton("OK");
  QTest::mouseClick(barButton(kChanged("folder.vmx"), "Reload"), Qt::LeftButton);
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].text, "The document “folder.vmx” could not be reloaded.");
  EXPECT_EQ(answerer.shown()[0].informativeText, "It is not a regular file but a folder.");
  EXPECT_EQ(shownRows(), kRows);
}

// A file opened through a symbolic link is watched where the link leads: the save that writes through
// the link raises no bar, and another program's replace of the file it leads to does.
TEST_F(ChangesOnDiskTest, AFileOpenedThroughASymbolicLinkIsWatchedWhereItLeads) {
  ASSERT_TRUE(QDir(folder.path()).mkdir("machines"));
  writeFile(path("machines/real.vmx"), kFile);
  std::filesystem::create_symlink("machines/real.vmx", path("link.vmx"));
  ASSERT_NE(openFile(path("link.vmx")), nullptr);
  add("mine", "\"1\"");
  ASSERT_TRUE(document->saveDocument());
  EXPECT_EQ(readFile(path("machines/real.vmx")),
            kSavedHeader + "displayName = \"Lab\"\nmemsize = \"1024\"\nmine = \"1\"\n");
  runPastTheQuietPeriod();
  EXPECT_TRUE(shownBars().empty());

  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("printf 'theirs = \"2\"\\n' > " + quoted("machines/new.tmp") +
                                           " && mv " + quoted("machines/new.tmp") + " " +
                                           quoted("machines/real.vmx")));
  ASSERT_TRUE(waitForBars({kChanged("link.vmx")}));
  QTest::mouseClick(barButton(kChanged("link.vmx"), "Reload"), Qt::LeftButton);
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"theirs=\"2\""}));

  // The file it leads to deleted, then made again a moment later, in its own folder.
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("rm " + quoted("machines/real.vmx")));
  ASSERT_TRUE(waitForBars({kGone("link.vmx")}));
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'theirs = \"3\"' > " + quoted("machines/real.vmx")));
  ASSERT_TRUE(waitForBars({kChanged("link.vmx")})) << "seen where the link leads";
  // The lock folder beside the file it leads to.
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("mkdir " + quoted("machines/real.vmx.lck")));
  ASSERT_TRUE(waitForBars({kRunning("link.vmx"), kChanged("link.vmx")}));
}

// Keep my version takes the bar away and keeps the edits; the save then asks before it replaces the
// other program's file, as it always has. A later change shows the bar again.
TEST_F(ChangesOnDiskTest, KeepMyVersionKeepsTheEditsAndTheSaveStillAsks) {
  ASSERT_NE(open("mine.vmx", kFile), nullptr);
  add("mine", "\"1\"");
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'theirs = \"2\"' >> " + quoted("mine.vmx")));
  ASSERT_TRUE(waitForBars({kChanged("mine.vmx")}));
  QTest::mouseClick(barButton(kChanged("mine.vmx"), "Keep my version"), Qt::LeftButton);
  EXPECT_TRUE(shownBars().empty());
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"displayName=\"Lab\"", "memsize=\"1024\"", "mine=\"1\""}));
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_EQ(statusLine(), "Changed on disk");
  // A file made beside it has the document look at its file again.
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("touch " + quoted("mine.log")));
  runPastTheQuietPeriod();
  EXPECT_TRUE(shownBars().empty()) << "the change the user chose to keep their version over";
  EXPECT_EQ(statusLine(), "Changed on disk");

  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'theirs = \"3\"' >> " + quoted("mine.vmx")));
  ASSERT_TRUE(waitForBars({kChanged("mine.vmx")})) << "a change after it";
  QTest::mouseClick(barButton(kChanged("mine.vmx"), "Keep my version"), Qt::LeftButton);

  answerer.pressButton("Save Anyway");
  EXPECT_TRUE(document->saveDocument());
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].text,
            "The file “mine.vmx” has been changed by another application since you opened or saved it.");
  EXPECT_EQ(readFile(path("mine.vmx")),
            kSavedHeader + "displayName = \"Lab\"\nmemsize = \"1024\"\nmine = \"1\"\n");
  EXPECT_EQ(statusLine(), "Saved");
  runPastTheQuietPeriod();
  EXPECT_TRUE(shownBars().empty());
}

// A file deleted or moved away shows its bar; Save writes it again, and the bar goes. A file that comes
// back at the name is another program's change.
TEST_F(ChangesOnDiskTest, AFileDeletedOrMovedShowsTheBarAndSaveWritesItAgain) {
  const struct Case {
    const char* rule;
    std::string command;
  } cases[] = {
      {"deleted", "rm %F"},
      {"moved away", "mv %F %F.moved"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const QString name = QString("gone%1.vmx").arg(n++);
    ASSERT_NE(open(name, kFile), nullptr);
    std::string command = c.command;
    for (std::size_t at; (at = command.find("%F")) != std::string::npos;)
      command.replace(at, 2, quoted(name));
    ASSERT_NO_FATAL_FAILURE(byAnotherProgram(command));
    ASSERT_TRUE(waitForBars({kGone(name)})) << ::testing::PrintToString(shownBars());
    EXPECT_EQ(statusLine(), "Changed on disk");
    EXPECT_FALSE(barButton(kGone(name), "Save")->isDefault());

    QTest::mouseClick(barButton(kGone(name), "Save"), Qt::LeftButton);
    EXPECT_EQ(readFile(path(name)), kSavedHeader + "displayName = \"Lab\"\nmemsize = \"1024\"\n");
    EXPECT_TRUE(shownBars().empty());
    EXPECT_EQ(statusLine(), "Saved");
    runPastTheQuietPeriod();
    EXPECT_TRUE(shownBars().empty()) << "the file written again is the document's own";

    ASSERT_NO_FATAL_FAILURE(byAnotherProgram("rm " + quoted(name)));
    ASSERT_TRUE(waitForBars({kGone(name)}));
    writeFile(path(name), "memsize = \"2\"\n");
    ASSERT_TRUE(waitForBars({kChanged(name)}))
        << "back at its name: " << ::testing::PrintToString(shownBars());
    document->close();
  }
  EXPECT_TRUE(answerer.shown().empty());
}

// A folder above the file's folder renamed moves the file away as a rename of its own folder does.
TEST_F(ChangesOnDiskTest, AFolderAboveRenamedShowsTheFileGone) {
  ASSERT_TRUE(QDir(folder.path()).mkpath("outer/inner"));
  writeFile(path("outer/inner/deep.vmx"), kFile);
  ASSERT_NE(openFile(path("outer/inner/deep.vmx")), nullptr);
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("mv " + quoted("outer") + " " + quoted("renamed")));
  EXPECT_TRUE(waitForBars({kGone("deep.vmx")})) << ::testing::PrintToString(shownBars());
  EXPECT_EQ(statusLine(), "Changed on disk");
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("mv " + quoted("renamed") + " " + quoted("outer")));
  EXPECT_TRUE(waitForBars({}));
  EXPECT_EQ(statusLine(), "Saved");
}

// Close on the bar closes the window as the Close command does: at once without changes, after the
// question with them.
TEST_F(ChangesOnDiskTest, CloseOnTheBarOfADeletedFileClosesTheWindow) {
  ASSERT_NE(open("closing.vmx", kFile), nullptr);
  add("mine", "\"1\"");
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("rm " + quoted("closing.vmx")));
  ASSERT_TRUE(waitForBars({kGone("closing.vmx")}));
  answerer.pressButton("Cancel");
  QTest::mouseClick(barButton(kGone("closing.vmx"), "Close"), Qt::LeftButton);
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].text,
            "Do you want to save the changes you made in the document “closing.vmx”?");
  EXPECT_EQ(controller().documents().size(), 1u);

  answerer.pressButton("Don't Save");
  QTest::mouseClick(barButton(kGone("closing.vmx"), "Close"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(controller().documents().empty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path("closing.vmx"))));
}

// A program that writes the file in several steps raises one bar, once it has been still; Reload then
// reads what the last step left.
TEST_F(ChangesOnDiskTest, ABurstOfWritesRaisesOneBar) {
  ASSERT_NE(open("burst.vmx", kFile), nullptr);
  QProcess writer;
  writer.start(
      "sh",
      {"-c", QString::fromStdString("for step in 1 2 3 4 5 6; do echo \"step$step = \\\"$step\\\"\" >> " +
                                    quoted("burst.vmx") + "; sleep 0.05; done")});
  ASSERT_TRUE(writer.waitForStarted());
  // The event loop runs while the program writes, so that the watch sees each step come.
  ASSERT_TRUE(QTest::qWaitFor([&] { return writer.state() == QProcess::NotRunning; }, 10000));
  ASSERT_EQ(writer.exitCode(), 0);
  ASSERT_TRUE(waitForBars({kChanged("burst.vmx")}));
  runPastTheQuietPeriod();
  EXPECT_EQ(raised[kChanged("burst.vmx").text], 1);
  QTest::mouseClick(barButton(kChanged("burst.vmx"), "Reload"), Qt::LeftButton);
  EXPECT_EQ(shownRows(),
            (std::vector<std::string>{"displayName=\"Lab\"", "memsize=\"1024\"", "step1=\"1\"", "step2=\"2\"",
                                      "step3=\"3\"", "step4=\"4\"", "step5=\"5\"", "step6=\"6\""}));
}

// The document's own saves, whichever way they write the file, raise no bar; and the watch follows the
// file they leave, so that another program's change after them shows.
TEST_F(ChangesOnDiskTest, OwnSavesRaiseNoBarAndTheWatchFollowsTheFileTheyLeave) {
  const struct Case {
    const char* rule;
    bool hardLinked;  // a file with two names is written in place; any other is replaced
    bool saveAs;
  } cases[] = {
      {"Save, which replaces the file", false, false},
      {"Save of a file with two names, written in place", true, false},
      {"Save As another name", false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    QString name = QString("own%1.vmx").arg(n++);
    writeFile(path(name), kFile);
    if (c.hardLinked) std::filesystem::create_hard_link(path(name), path(name + ".link"));
    ASSERT_NE(openFile(path(name)), nullptr);
    add("mine", "\"1\"");
    if (c.saveAs) {
      name = "renamed" + name;
      answerer.chooseFile(QString::fromStdString(path(name)));
      ASSERT_TRUE(document->saveDocumentAs());
    } else {
      ASSERT_TRUE(document->saveDocument());
    }
    EXPECT_EQ(readFile(path(name)),
              kSavedHeader + "displayName = \"Lab\"\nmemsize = \"1024\"\nmine = \"1\"\n");
    if (c.hardLinked) {
      EXPECT_EQ(readFile(path(name + ".link")), readFile(path(name))) << "written in place";
    }
    EXPECT_EQ(statusLine(), "Saved");
    runPastTheQuietPeriod();
    EXPECT_TRUE(shownBars().empty());
    EXPECT_EQ(barsRaisedInAll(), 0);

    ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'theirs = \"2\"' >> " + quoted(name)));
    EXPECT_TRUE(waitForBars({kChanged(name)})) << "the file the save left is watched";
    raised.clear();
    document->close();
  }
}

// A lock folder beside the file, at the open or coming while it is open, warns that the machine runs;
// the first save asks, until the user answers Save anyway; the warning goes with the lock, and a lock
// that comes again asks again.
TEST_F(ChangesOnDiskTest, ALockFolderWarnsWhileTheMachineRunsAndTheFirstSaveAsks) {
  ASSERT_NE(open("running.vmx", kFile), nullptr);
  const std::string lock = path("running.vmx.lck");
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("mkdir " + quoted("running.vmx.lck")));
  ASSERT_TRUE(waitForBars({kRunning("running.vmx")}));

  add("mine", "\"1\"");
  answerer.pressButton("Cancel");
  EXPECT_FALSE(document->saveDocument());
  ASSERT_EQ(answerer.shown().size(), 1u);
  const testing::ShownDialog& question = answerer.shown()[0];
  EXPECT_EQ(question.text, "Save “running.vmx” while its virtual machine seems to be running?");
  EXPECT_EQ(
      question.informativeText,
      "When the virtual machine stops, it may write its own settings over the file, and the changes saved "
      "now would be lost. Stop the machine first to keep them.");
  EXPECT_EQ(question.buttons, (QStringList{"Save anyway", "Cancel"}));
  EXPECT_EQ(question.parentWindow, window);
  EXPECT_EQ(readFile(path("running.vmx")), kFile);
  EXPECT_TRUE(document->isDocumentEdited());

  answerer.pressButton("Save anyway");
  EXPECT_TRUE(document->saveDocument()) << "Cancel agreed to nothing: asked again";
  EXPECT_EQ(answerer.shown().size(), 2u);
  add("more", "\"2\"");
  EXPECT_TRUE(document->saveDocument());
  EXPECT_EQ(answerer.shown().size(), 2u) << "asked once while the warning shows";
  EXPECT_EQ(shownBars(), (std::vector<ShownBar>{kRunning("running.vmx")}));

  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("rmdir " + quoted("running.vmx.lck")));
  ASSERT_TRUE(waitForBars({}));
  EXPECT_TRUE(document->saveDocument());
  EXPECT_EQ(answerer.shown().size(), 2u);

  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("mkdir " + quoted("running.vmx.lck")));
  ASSERT_TRUE(waitForBars({kRunning("running.vmx")}));
  answerer.pressButton("Save anyway");
  EXPECT_TRUE(document->saveDocument());
  EXPECT_EQ(answerer.shown().size(), 3u) << "a lock that came again";
}

// Return on the question is Cancel, so that the keyboard's answer never overwrites the file of a
// machine that runs; Save anyway stays first, where it was.
TEST_F(ChangesOnDiskTest, ReturnOnTheRunningMachineQuestionSavesNothing) {
  ASSERT_NE(open("running.vmx", kFile), nullptr);
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("mkdir " + quoted("running.vmx.lck")));
  ASSERT_TRUE(waitForBars({kRunning("running.vmx")}));
  add("mine", "\"1\"");
  answerer.pressKey(Qt::Key_Return);
  EXPECT_FALSE(document->saveDocument());
  ASSERT_EQ(answerer.shown().size(), 1u);
  EXPECT_EQ(answerer.shown()[0].buttons, (QStringList{"Save anyway", "Cancel"}));
  EXPECT_EQ(readFile(path("running.vmx")), kFile);
  EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(ChangesOnDiskTest, ALockFolderAtTheOpenWarnsAtOnceAndAFileOfThatNameIsNoLock) {
  std::filesystem::create_directory(path("locked.vmx.lck"));
  ASSERT_NE(open("locked.vmx", kFile), nullptr);
  EXPECT_EQ(shownBars(), (std::vector<ShownBar>{kRunning("locked.vmx")}));
  EXPECT_EQ(statusLine(), "Saved");

  writeFile(path("plain.vmx.lck"), "");
  ASSERT_NE(open("plain.vmx", kFile), nullptr);
  EXPECT_TRUE(shownBars().empty());
}

// The lock folder is looked for through the document's file system, as every other look at the disk
// is: beside the file, and, through a symbolic link, beside the file it leads to. Where that file
// system shows no lock folder, or resolves the link to nothing, no machine runs and the save asks
// nothing.
TEST_F(ChangesOnDiskTest, TheLockFolderIsLookedForThroughTheDocumentsFileSystem) {
  writeFile(path("beside.vmx"), kFile);
  std::filesystem::create_directory(path("beside.vmx.lck"));
  ASSERT_TRUE(QDir(folder.path()).mkdir("machines"));
  writeFile(path("machines/real.vmx"), kFile);
  std::filesystem::create_directory(path("machines/real.vmx.lck"));
  std::filesystem::create_symlink("machines/real.vmx", path("link.vmx"));
  using Fault = testing::FaultyFileSystem::Fault;
  const auto lockFolder = [](const std::string& file, int) { return file.ends_with(".lck"); };
  struct Case {
    const char* name;
    QString file;
    std::vector<Fault> faults;
    bool running;
  };
  const Case cases[] = {
      {"a lock folder beside the file", "beside.vmx", {}, true},
      {"one the file system does not show", "beside.vmx", {{"stat", ENOENT, lockFolder, true}}, false},
      {"one beside the file a link leads to", "link.vmx", {}, true},
      {"the link resolved to nothing", "link.vmx", {{"realpath", ENOENT, {}, true}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FaultyFileSystem fileSystem(c.faults);
    controller().setFileSystem(fileSystem);
    ASSERT_NE(openFile(path(c.file)), nullptr);
    const std::size_t asked = answerer.shown().size();
    if (c.running) answerer.pressButton("Cancel");
    EXPECT_EQ(document->saveDocument(), !c.running);
    QStringList questions;
    for (std::size_t i = asked; i < answerer.shown().size(); ++i) questions << answerer.shown()[i].text;
    EXPECT_EQ(questions,
              c.running ? QStringList{"Save “" + c.file + "” while its virtual machine seems to be running?"}
                        : QStringList{});
    EXPECT_EQ(fileSystem.faultsNotStruck(), std::vector<std::string>{});
    document->close();
    controller().setFileSystem(systemFileSystem());
  }
}

// The warning and a change by another program show together, the warning on top; a save asks both
// questions, the change's first.
TEST_F(ChangesOnDiskTest, TheWarningAndAChangeShowTogether) {
  ASSERT_NE(open("both.vmx", kFile), nullptr);
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'theirs = \"2\"' >> " + quoted("both.vmx")));
  ASSERT_TRUE(waitForBars({kChanged("both.vmx")}));
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("mkdir " + quoted("both.vmx.lck")));
  ASSERT_TRUE(waitForBars({kRunning("both.vmx"), kChanged("both.vmx")}));

  answerer.pressButton("Save anyway");
  answerer.pressButton("Save Anyway");
  EXPECT_TRUE(document->saveDocument());
  ASSERT_EQ(answerer.shown().size(), 2u);
  EXPECT_EQ(answerer.shown()[0].buttons, (QStringList{"Save anyway", "Cancel"}));
  EXPECT_EQ(answerer.shown()[1].buttons, (QStringList{"Save Anyway", "Cancel"}));
  EXPECT_EQ(shownBars(), (std::vector<ShownBar>{kRunning("both.vmx")}));
}

// The window's minimum size makes room for the bars that show: at it, each bar shows all of its text
// and the tabs keep the room they have without bars, at the narrowest and on either tab.
TEST_F(ChangesOnDiskTest, AtTheMinimumSizeTheBarsShowAllOfTheirTextBesideTheTabs) {
  ASSERT_NE(open("small.vmx", kFile), nullptr);
  const QSize withoutBars = window->minimumSize();
  window->resize(withoutBars);
  QApplication::processEvents();
  const int tabsHeight = tabs->height();
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("mkdir " + quoted("small.vmx.lck")));
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'theirs = \"2\"' >> " + quoted("small.vmx")));
  ASSERT_TRUE(waitForBars({kRunning("small.vmx"), kChanged("small.vmx")}));
  EXPECT_EQ(window->minimumSize().width(), withoutBars.width());
  for (int tab : {0, 1}) {
    SCOPED_TRACE(tab == 0 ? "Entries" : "Presets");
    switchToTab(tab);
    window->resize(window->minimumSize());
    QApplication::processEvents();
    EXPECT_EQ(tabs->height(), tabsHeight) << "no room taken from the tabs";
    for (auto* bar : window->findChildren<QFrame*>("messageBar")) {
      const QLabel* text = bar->findChild<QLabel*>("messageBarText");
      EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
    }
  }

  QTest::mouseClick(barButton(kChanged("small.vmx"), "Keep my version"), Qt::LeftButton);
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("rmdir " + quoted("small.vmx.lck")));
  ASSERT_TRUE(waitForBars({}));
  // The layouts settle in the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->minimumSize() == withoutBars; }))
      << "no room kept for the bars gone: " << window->minimumSize().height() << " high";
}

// The machine may write its file while the user reads the question about it: the save then still
// asks about that change, and Cancel keeps the machine's file.
TEST_F(ChangesOnDiskTest, AChangeWhileTheRunningMachineIsAskedAboutIsAskedAboutToo) {
  ASSERT_NE(open("meanwhile.vmx", kFile), nullptr);
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("mkdir " + quoted("meanwhile.vmx.lck")));
  ASSERT_TRUE(waitForBars({kRunning("meanwhile.vmx")}));
  add("mine", "\"1\"");
  answerer.pressButton("Save anyway",
                       [this] { byAnotherProgram("echo 'theirs = \"2\"' >> " + quoted("meanwhile.vmx")); });
  answerer.pressButton("Cancel");
  EXPECT_FALSE(document->saveDocument());
  ASSERT_EQ(answerer.shown().size(), 2u);
  EXPECT_EQ(answerer.shown()[1].buttons, (QStringList{"Save Anyway", "Cancel"}));
  EXPECT_EQ(readFile(path("meanwhile.vmx")), std::string(kFile) + "theirs = \"2\"\n");
  EXPECT_TRUE(document->isDocumentEdited());
}

// Save As to the file of another machine that seems to run asks each time; Cancel writes nothing.
// (The file is not there yet: the panel's own question about replacing one is the panel's.)
TEST_F(ChangesOnDiskTest, SaveAsToTheFileOfARunningMachineAsks) {
  ASSERT_NE(open("mine.vmx", kFile), nullptr);
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("mkdir " + quoted("theirs.vmx.lck")));
  for (const char* answer : {"Cancel", "Save anyway"}) {
    SCOPED_TRACE(answer);
    answerer.chooseFile(QString::fromStdString(path("theirs.vmx")));
    answerer.pressButton(answer);
    const bool saving = answer != std::string("Cancel");
    EXPECT_EQ(document->saveDocumentAs(), saving);
    ASSERT_FALSE(answerer.shown().empty());
    EXPECT_EQ(answerer.shown().back().text,
              "Save \u201Ctheirs.vmx\u201D while its virtual machine seems to be running?");
    EXPECT_EQ(QFile::exists(QString::fromStdString(path("theirs.vmx"))), saving);
  }
}

// The bar's buttons are reached with Tab before the window's first control and pressed with their Alt
// keys; the keyboard goes back where it was when the bar goes.
TEST_F(ChangesOnDiskTest, TheBarIsUsedWithTheKeyboard) {
  ASSERT_NE(open("keys.vmx", kFile), nullptr);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  keyField->setFocus();
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'mine = \"1\"' >> " + quoted("keys.vmx")));
  ASSERT_TRUE(waitForBars({kChanged("keys.vmx")}));
  EXPECT_EQ(window->focusWidget(), keyField) << "a text field keeps the keyboard";
  QTest::keyClicks(keyField, "typed on");
  EXPECT_EQ(keyField->text(), "typed on");
  EXPECT_EQ(shownBars(), (std::vector<ShownBar>{kChanged("keys.vmx")})) << "the space pressed nothing";
  keyField->clear();
  QTest::keyClick(keyField, Qt::Key_Y, Qt::AltModifier);
  ASSERT_TRUE(waitForBars({})) << "Alt+Y from the field: Keep my version";
  QTest::keyClick(keyField, Qt::Key_Backtab);
  ASSERT_EQ(window->focusWidget(), table);

  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'theirs = \"2\"' >> " + quoted("keys.vmx")));
  ASSERT_TRUE(waitForBars({kChanged("keys.vmx")}));
  QPushButton* reload = barButton(kChanged("keys.vmx"), "Reload");
  QPushButton* keep = barButton(kChanged("keys.vmx"), "Keep my version");
  ASSERT_EQ(window->focusWidget(), reload);
  QTest::keyClick(reload, Qt::Key_Tab);
  EXPECT_EQ(window->focusWidget(), keep);
  QTest::keyClick(keep, Qt::Key_Tab);
  EXPECT_EQ(window->focusWidget(), tabs->tabBar()) << "then the window's controls";
  QTest::keyClick(tabs->tabBar(), Qt::Key_Backtab);
  EXPECT_EQ(window->focusWidget(), keep);

  // A button's Alt key clicks it a moment later.
  QTest::keyClick(keep, Qt::Key_Y, Qt::AltModifier);
  EXPECT_TRUE(waitForBars({})) << "Alt+Y: Keep my version";
  EXPECT_EQ(window->focusWidget(), table) << "where it was before the bar";

  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'theirs = \"3\"' >> " + quoted("keys.vmx")));
  ASSERT_TRUE(waitForBars({kChanged("keys.vmx")}));
  QTest::keyClick(window->focusWidget(), Qt::Key_L, Qt::AltModifier);
  EXPECT_TRUE(waitForBars({})) << "Alt+L: Reload";
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"displayName=\"Lab\"", "memsize=\"1024\"", "mine=\"1\"",
                                                   "theirs=\"3\""}));
}

// The machine may start while the user reads the question about another program's change: the save
// that follows is then the first while the warning shows, and asks about it too.
TEST_F(ChangesOnDiskTest, ALockThatComesWhileAChangeIsAskedAboutIsAskedAboutToo) {
  ASSERT_NE(open("starts.vmx", kFile), nullptr);
  add("mine", "\"1\"");
  ASSERT_NO_FATAL_FAILURE(byAnotherProgram("echo 'theirs = \"2\"' >> " + quoted("starts.vmx")));
  ASSERT_TRUE(waitForBars({kChanged("starts.vmx")}));
  answerer.pressButton("Save Anyway", [this] {
    byAnotherProgram("mkdir " + quoted("starts.vmx.lck"));
    EXPECT_TRUE(waitForBars({kRunning("starts.vmx"), kChanged("starts.vmx")}));
  });
  answerer.pressButton("Cancel");
  EXPECT_FALSE(document->saveDocument());
  ASSERT_EQ(answerer.shown().size(), 2u);
  EXPECT_EQ(answerer.shown()[1].buttons, (QStringList{"Save anyway", "Cancel"}));
  EXPECT_EQ(readFile(path("starts.vmx")), std::string(kFile) + "theirs = \"2\"\n");
  EXPECT_TRUE(document->isDocumentEdited());
}

// Other files that come and go in the file's folder all the time do not keep a change of the file from
// showing. The other program goes on for longer than the wait for the bar, so the bar cannot come of
// its end.
TEST_F(ChangesOnDiskTest, AChangeShowsInAFolderWhereOtherFilesComeAndGo) {
  ASSERT_NE(open("busy.vmx", kFile), nullptr);
  QProcess writer;
  writer.start("sh", {"-c", QString::fromStdString("echo 'theirs = \"2\"' >> " + quoted("busy.vmx") +
                                                   "; for i in $(seq 100); do touch " + quoted("other.tmp") +
                                                   "; rm " + quoted("other.tmp") + "; sleep 0.1; done")});
  ASSERT_TRUE(writer.waitForStarted());
  EXPECT_TRUE(waitForBars({kChanged("busy.vmx")})) << "while the other program still works";
  EXPECT_EQ(writer.state(), QProcess::Running);
  writer.kill();
  writer.waitForFinished();
}

}  // namespace
}  // namespace trellwick
