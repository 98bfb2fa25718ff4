#include "platform/appkit/startup_output_guard.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QString>
#include <QtMessageHandler>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// The sanitizers' runtime, where the program is built with one: called before a report ends the
// process. Null without one.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace trellwick {
namespace {

// Whether a guard stands.
std::atomic<bool> guarding{false};

// The words of the guard that stands: set before `guarding` is, so that a handler that sees a guard
// standing reads them whole, and kept once it has ended, for a handler that saw it as it ended.
DisplayFailure& guardedFailure() {
  static DisplayFailure* const failure = new DisplayFailure;  // never destroyed: a handler may run at exit
  return *failure;
}

// The handler before the guard's (Qt's own by default): set before the guard's is put in, and kept
// for a message given while it is being taken out.
std::atomic<QtMessageHandler> previousHandler{nullptr};

// The process's standard error, and the file in memory in its place, while a guard stands with one.
// Whoever takes `captured` (the guard as it ends, a fatal message, a sanitizer's report) gives the
// process its standard error back and closes both, so that it happens once, whichever thread comes
// first.
std::atomic<int> savedError{-1};
std::atomic<int> captured{-1};

void writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, bytes, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
}

// Gives the process its standard error back, with what was written meanwhile when `replay`; nothing
// once it has been given back.
void restoreStandardError(bool replay) {
  const int file = captured.exchange(-1);
  if (file < 0) return;
  const int saved = savedError.exchange(-1);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  char buffer[4096];
  ssize_t got;
  for (off_t at = 0; replay && (got = ::pread(file, buffer, sizeof buffer, at)) > 0; at += got)
    writeAll(STDERR_FILENO, buffer, static_cast<std::size_t>(got));
  ::close(file);
  ::close(saved);
}

// Runs on whichever thread gives the message.
void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QtMessageHandler previous = previousHandler.load();
  if (type != QtFatalMsg || !guarding.load()) {
    previous(type, context, message);
    return;
  }
  const DisplayFailure& failure = guardedFailure();
  restoreStandardError(failure.message.empty());
  if (failure.message.empty()) {
    previous(type, context, message);  // Qt aborts once it returns
    return;
  }
  writeAll(STDERR_FILENO, failure.message.data(), failure.message.size());
  std::_Exit(failure.status);
}

// Runs on whichever thread the report is made on.
void replayBeforeDeath() { restoreStandardError(true); }

}  // namespace

StartupOutputGuard::StartupOutputGuard(const DisplayFailure& failure) {
  guardedFailure() = failure;
  std::fflush(stderr);
  const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  int file = saved < 0 ? -1 : ::memfd_create("trellwick-starting-output", MFD_CLOEXEC);
  if (file >= 0 && ::dup2(file, STDERR_FILENO) < 0) {
    ::close(file);
    file = -1;
  }
  if (file >= 0) {
    savedError.store(saved);
    captured.store(file);
  } else if (saved >= 0) {
    ::close(saved);
  }
  // The handler finds the one it replaces already set: Qt's default stands in for that moment.
  previousHandler.store(qInstallMessageHandler(nullptr));
  guarding.store(true);
  qInstallMessageHandler(&handleMessage);
  if (file >= 0 && __sanitizer_set_death_callback) __sanitizer_set_death_callback(&replayBeforeDeath);
}

StartupOutputGuard::~StartupOutputGuard() {
  qInstallMessageHandler(previousHandler.load());
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
  guarding.store(false);
  restoreStandardError(true);
}

}  // namespace trellwick
