// Long opens and saves show a progress panel, answered as a user would: Cancel ends an open with
// nothing opened; a save goes on to its end whatever the user presses. The panel's delay is set to 0
// here, so that a file of a few megabytes shows it; its bar moves every few megabytes read, made or
// written.

#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/vmx_format.h"
#include "platform/appkit/progress_panel.h"
#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

class ProgressTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    VMXEditorTest::SetUp();
    ProgressPanel::setShowDelay(std::chrono::milliseconds(0));
  }
  void TearDown() override {
    ProgressPanel::setShowDelay(std::chrono::milliseconds(500));
    VMXEditorTest::TearDown();
  }

  // What the panel showed when the answerer found it.
  struct Seen {
    QString label;
    QString title;
    Qt::WindowModality modality = Qt::NonModal;
    int visibleButtons = 0;
    bool stillShowingAfterEscapeAndClose = false;
  };
  static Seen seen(QWidget* modal) {
    Seen shown;
    auto* dialog = qobject_cast<QProgressDialog*>(modal);
    if (!dialog) return shown;
    shown.label = dialog->labelText();
    shown.title = dialog->windowTitle();
    shown.modality = dialog->windowModality();
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      shown.visibleButtons += button->isVisible();
    return shown;
  }

  // A file of `megabytes` MB of settings, `middle` in its middle.
  static std::string bigFile(int megabytes, const std::string& middle = {}) {
    std::string half;
    for (int i = 0; half.size() < static_cast<std::size_t>(megabytes) << 19; ++i)
      half += "ethernet" + std::to_string(i) + ".virtualDev = \"e1000\"\n";
    return half + middle + half;
  }

  static bool aProgressPanelShows() {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<QProgressDialog*>(widget) && widget->isVisible()) return true;
    return false;
  }
};

TEST_F(ProgressTest, CancelInTheOpeningPanelOpensNothingAndShowsNothingMore) {
  Seen shown;
  answerer.answerWith([&](QWidget* modal) {
    shown = seen(modal);
    for (QPushButton* button : modal->findChildren<QPushButton*>())
      if (button->text() == "Cancel") button->click();
  });
  EXPECT_EQ(open("big.vmx", bigFile(24)), nullptr);
  EXPECT_EQ(shown.label, "Opening \u201Cbig.vmx\u201D\u2026");
  EXPECT_EQ(shown.title, "big.vmx");
  EXPECT_EQ(shown.modality, Qt::WindowModal) << "modal to no other window";
  EXPECT_EQ(shown.visibleButtons, 1);
  EXPECT_TRUE(controller().documents().empty());
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className() << " is showing";
  ASSERT_EQ(answerer.shown().size(), 1u) << "no alert after the cancelled open";
  EXPECT_EQ(answerer.shown()[0].className, "QProgressDialog");
}

TEST_F(ProgressTest, AnOpenLeftToRunOpensTheFileAndThePanelGoes) {
  Seen shown;
  answerer.answerWith([&](QWidget* modal) { shown = seen(modal); });
  ASSERT_NE(open("big.vmx", bigFile(24)), nullptr);
  EXPECT_EQ(shown.label, "Opening \u201Cbig.vmx\u201D\u2026");
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_FALSE(aProgressPanelShows());
}

TEST_F(ProgressTest, TheQuestionAboutALineShowsWithThePanelOutOfTheWay) {
  bool panelShowedWithQuestion = true;
  answerer.answerWith([](QWidget*) {});  // the panel, before the question
  answerer.pressButton("Ignore and Continue", [&] { panelShowedWithQuestion = aProgressPanelShows(); });
  answerer.answerWith([](QWidget*) {});  // the panel again, for the rest of the file
  ASSERT_NE(open("stray.vmx", bigFile(24, "not a setting\n")), nullptr);
  ASSERT_EQ(answerer.shown().size(), 3u);
  EXPECT_EQ(answerer.shown()[1].text, "Unrecognized line");
  EXPECT_EQ(answerer.shown()[1].modality, Qt::ApplicationModal);
  EXPECT_EQ(answerer.shown()[1].parentWindow, nullptr) << "the question stands over no hidden panel";
  EXPECT_FALSE(panelShowedWithQuestion);
  EXPECT_EQ(answerer.shown()[2].className, "QProgressDialog");
  EXPECT_FALSE(aProgressPanelShows());
  EXPECT_TRUE(window->isVisible());
}

// The file is read aside from the event loop: while its panel shows, the panel keeps no other window
// from taking keys, and the user's keys there are not lost; Quit meanwhile is declined, and the open
// goes on to its end.
TEST_F(ProgressTest, AnotherWindowTakesKeysWhileAFileOpens) {
  QLineEdit other;
  other.show();
  QString taken;
  bool quitDeclined = false;
  answerer.answerWith([&](QWidget*) {
    // Through the window, as the system gives a user's keys: a window that a modal panel blocks drops them.
    QTest::keyClick(other.windowHandle(), Qt::Key_A);
    QTest::keyClick(other.windowHandle(), Qt::Key_B);
    QApplication::processEvents();
    taken = other.text();
    quitDeclined = !controller().closeAllDocuments();
  });
  const std::string file = bigFile(24);
  ASSERT_NE(open("big.vmx", file), nullptr);
  EXPECT_EQ(taken, "ab");
  EXPECT_TRUE(quitDeclined);
  EXPECT_TRUE(window->isVisible());
  KeyValueStore expected;
  readVMXData(file, expected, [](TextView) { return false; });
  EXPECT_EQ(document->vmxKeyValues().count(), expected.count());
}

// Within the delay nothing else runs in the middle of the reading or writing of an open or a save: a
// timer that is due, or an open posted by the application, waits until the work is done.
TEST_F(ProgressTest, QuickWorkRunsNoEventsOnItsWay) {
  ProgressPanel::setShowDelay(std::chrono::milliseconds(60000));
  int ran = 0;
  QTimer due;
  due.setInterval(0);
  QObject::connect(&due, &QTimer::timeout, [&] {  // counted while the work's panel exists
    for (QWidget* widget : QApplication::topLevelWidgets())
      ran += qobject_cast<QProgressDialog*>(widget) != nullptr;
  });
  due.start();
  ASSERT_NE(open("quick.vmx", bigFile(12)), nullptr);
  EXPECT_EQ(ran, 0) << "events ran during the read";
  EXPECT_TRUE(document->saveDocument());
  EXPECT_EQ(ran, 0) << "events ran during the write";
  EXPECT_EQ(answerer.shown().size(), 0u);
}

TEST_F(ProgressTest, TheSavingPanelHasNoCancelAndTheSaveGoesToItsEnd) {
  const std::string file = bigFile(24);
  answerer.answerWith([](QWidget*) {});  // the opening panel
  ASSERT_NE(open("big.vmx", file), nullptr);
  Seen shown;
  answerer.answerWith([&](QWidget* modal) {
    shown = seen(modal);
    QTest::keyClick(modal, Qt::Key_Escape);
    modal->close();
    shown.stillShowingAfterEscapeAndClose = modal->isVisible();
  });
  EXPECT_TRUE(document->saveDocument());
  EXPECT_EQ(shown.label, "Saving \u201Cbig.vmx\u201D\u2026");
  EXPECT_EQ(shown.visibleButtons, 0);
  EXPECT_TRUE(shown.stillShowingAfterEscapeAndClose);
  EXPECT_FALSE(aProgressPanelShows());
  const std::string saved = readFile(path("big.vmx"));
  EXPECT_TRUE(saved.starts_with("# Edited with Trellwick"));
  EXPECT_EQ(saved.size(), vmxData(document->vmxKeyValues()).size());
}

// The bar of a long save moves as the text is made and as it is written, never jumping by more than a
// fifth of its length, up to its end; a user sees it at each turn of the event loop.
TEST_F(ProgressTest, TheSavingBarMovesAsTheTextIsMadeAndWrittenToItsEnd) {
  // 20 MB of settings, each of its own key: the text a save makes is as long as the file.
  std::string file;
  for (int i = 0; file.size() < std::size_t(20) << 20; ++i)
    file += "ethernet" + std::to_string(i) + ".virtualDev = \"e1000\"\n";
  answerer.answerWith([](QWidget*) {});  // the opening panel
  ASSERT_NE(open("big.vmx", file), nullptr);
  answerer.answerWith([](QWidget*) {});  // the saving panel
  std::vector<int> seen;
  int maximum = 0;
  QTimer look;
  look.setInterval(0);
  QObject::connect(&look, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QProgressDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      const QProgressBar* bar = dialog->findChild<QProgressBar*>();
      maximum = bar->maximum();
      if (seen.empty() || seen.back() != bar->value()) seen.push_back(bar->value());
    }
  });
  look.start();
  ASSERT_TRUE(document->saveDocument());
  look.stop();

  ASSERT_GT(maximum, 0);
  ASSERT_FALSE(seen.empty()) << "the panel never showed";
  EXPECT_LE(seen.front(), maximum / 5);
  EXPECT_EQ(seen.back(), maximum);
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GT(seen[i], seen[i - 1]) << "the bar went back at " << i;
    EXPECT_LE(seen[i] - seen[i - 1], maximum / 5)
        << "the bar jumped from " << seen[i - 1] << " to " << seen[i];
  }
  EXPECT_TRUE(readFile(path("big.vmx")) == vmxData(document->vmxKeyValues()));
}

}  // namespace
}  // namespace trellwick
