// The guard of standard error while Qt starts, as Qt gives up: each case runs in a child process of
// its own (a death test), which ends the way the guard makes it end, with what it leaves on standard
// error.

#include "platform/appkit/startup_output_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QtGlobal>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace trellwick {
namespace {

// What Qt and the libraries it loads write while it starts, through stdio and to the descriptor.
void writeWhileStarting() {
  std::fputs("Qt writes its reasons\n", stderr);
  const std::string library = "a library writes to the descriptor\n";
  (void)::write(STDERR_FILENO, library.data(), library.size());
}

// Qt gives up, with a fatal message from the thread that made the guard or from another.
[[noreturn]] void giveUp(bool fromAnotherThread) {
  if (fromAnotherThread) std::thread([] { qFatal("no platform could be started"); }).join();
  qFatal("no platform could be started");
}

// With the caller's words, a fatal message while the guard stands ends the process with those words
// and the caller's status alone, whichever thread gives it.
TEST(StartupOutputGuardTest, AFatalMessageWhileItStandsEndsTheProcessWithTheCallersWordsAlone) {
  for (const bool fromAnotherThread : {false, true}) {
    SCOPED_TRACE(fromAnotherThread ? "from another thread" : "from the guard's thread");
    EXPECT_EXIT(
        {
          StartupOutputGuard guard({"trellwick: no display to open windows on\n", 7});
          writeWhileStarting();
          giveUp(fromAnotherThread);
        },
        ::testing::ExitedWithCode(7),
        ::testing::Matcher<const std::string&>("trellwick: no display to open windows on\n"));
  }
}

// Without words, what was written while the guard stood shows, then Qt's own message, and Qt aborts;
// once the guard has ended, the same holds for a fatal message whatever the guard's words were.
TEST(StartupOutputGuardTest, WithoutWordsOrOnceItHasEndedWhatWasWrittenShowsBeforeQtsOwnMessage) {
  const std::string shown =
      "Qt writes its reasons\na library writes to the descriptor\n.*no platform could be started";
  for (const bool fromAnotherThread : {false, true}) {
    SCOPED_TRACE(fromAnotherThread ? "from another thread" : "from the guard's thread");
    EXPECT_EXIT(
        {
          StartupOutputGuard guard({});
          writeWhileStarting();
          giveUp(fromAnotherThread);
        },
        ::testing::KilledBySignal(SIGABRT), shown)
        << "no words";
    EXPECT_EXIT(
        {
          {
            StartupOutputGuard guard({"trellwick: no display to open windows on\n", 7});
            writeWhileStarting();
          }
          giveUp(fromAnotherThread);
        },
        ::testing::KilledBySignal(SIGABRT), shown)
        << "once it has ended";
  }
}

}  // namespace
}  // namespace trellwick
