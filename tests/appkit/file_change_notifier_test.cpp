// The watcher in the event loop: a burst of changes is told of once, after the file has been still for
// the quiet period, or after the longest wait when it goes on; a watch ended or moved to another file
// tells nothing of the one before.

#include "platform/appkit/file_change_notifier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <fstream>

#include "tests/support/gui_test.h"

namespace trellwick {
namespace {

class FileChangeNotifierTest : public testing::GuiTest {
 protected:
  // Appends a line to `file`, then runs the events that came of it (the watcher reads the change).
  static void change(const std::string& file) {
    std::ofstream(file, std::ios::app) << "memsize = \"2048\"\n";
    QApplication::processEvents();
  }
  // Runs the event loop until `told` reaches `count` or a deadline passes.
  static bool waitUntilTold(const int& told, int count) {
    return QTest::qWaitFor([&] { return told >= count; }, 10 * FileChangeNotifier::kQuietPeriod);
  }
  // Runs the event loop long enough for any burst before to be told of.
  static void runPastTheQuietPeriod() { QTest::qWait(3 * FileChangeNotifier::kQuietPeriod); }

  int told = 0;
  FileChangeNotifier watcher{[this] { ++told; }};
};

TEST_F(FileChangeNotifierTest, ABurstOfChangesIsToldOfOnceAfterTheFileHasBeenStill) {
  const std::string file = path("machine.vmx");
  writeFile(file, "memsize = \"1024\"\n");
  ASSERT_TRUE(watcher.watch(file));
  for (int step = 0; step < 6; ++step) change(file);
  EXPECT_TRUE(waitUntilTold(told, 1));
  runPastTheQuietPeriod();
  EXPECT_EQ(told, 1);

  change(file);
  EXPECT_TRUE(waitUntilTold(told, 2)) << "a change after the burst is told of again";
  runPastTheQuietPeriod();
  EXPECT_EQ(told, 2);
}

// Other files that come and go in the folder all the time keep the file from ever being still; the
// change is still told of, once the longest wait since the burst began is over.
TEST_F(FileChangeNotifierTest, ABurstThatGoesOnIsToldOfAfterTheLongestWait) {
  const std::string file = path("machine.vmx");
  const std::string other = path("other.tmp");
  writeFile(file, "memsize = \"1024\"\n");
  ASSERT_TRUE(watcher.watch(file));
  change(file);
  QElapsedTimer since;
  since.start();
  while (told == 0 && since.elapsed() < 4 * FileChangeNotifier::kLongestWait) {
    writeFile(other, "");
    std::remove(other.c_str());
    QTest::qWait(FileChangeNotifier::kQuietPeriod / 3);
  }
  EXPECT_EQ(told, 1);
}

TEST_F(FileChangeNotifierTest, AWatchEndedOrMovedTellsNothingOfTheFileBefore) {
  const std::string first = path("first.vmx");
  const std::string second = path("second.vmx");
  writeFile(first, "a = \"1\"\n");
  writeFile(second, "b = \"2\"\n");

  ASSERT_TRUE(watcher.watch(first));
  change(first);
  watcher.stop();
  runPastTheQuietPeriod();
  EXPECT_EQ(told, 0) << "a burst not yet told of is forgotten";
  change(first);
  runPastTheQuietPeriod();
  EXPECT_EQ(told, 0) << "after stop";

  ASSERT_TRUE(watcher.watch(first));
  ASSERT_TRUE(watcher.watch(second));
  change(first);
  runPastTheQuietPeriod();
  EXPECT_EQ(told, 0) << "the file watched before";
  change(second);
  EXPECT_TRUE(waitUntilTold(told, 1));
}

TEST_F(FileChangeNotifierTest, ALookPutOffIsToldOfAgainAfterTheQuietPeriod) {
  const std::string file = path("machine.vmx");
  writeFile(file, "memsize = \"1024\"\n");
  ASSERT_TRUE(watcher.watch(file));
  watcher.changedAgainLater();
  EXPECT_TRUE(waitUntilTold(told, 1));
  runPastTheQuietPeriod();
  EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace trellwick
