#pragma once

// Standard error while the QApplication is made. Qt's platform plugin ends the process with a fatal
// message when it finds no display, and before that it and the libraries it loads write their reasons
// (libwayland to the descriptor itself, not through Qt): so while a guard stands, the descriptor goes
// to a file in memory, and a fatal message, which is how Qt gives up on starting, ends the process
// with the caller's own words instead. When the guard ends, what was written goes on to standard
// error, as it does before Qt's own fatal message when the caller has no words. Where no file can be
// made, standard error is left as it is and only the fatal message is replaced. A sanitizer's report,
// which ends the process too, is let through with what came before it.
//
// One guard at a time, made and ended on one thread. Its message handler and the sanitizer's
// callback run on whichever thread gives the message or the report, also while the guard ends: what
// they read is the unit's own (atomic, or set before the handler is put in), never the guard's.

#include "platform/appkit/application.h"

namespace trellwick {

class StartupOutputGuard {
 public:
  // `failure`: the words and the status for a fatal message; no words, Qt's own message and abort.
  explicit StartupOutputGuard(const DisplayFailure& failure);
  ~StartupOutputGuard();
  StartupOutputGuard(const StartupOutputGuard&) = delete;
  StartupOutputGuard& operator=(const StartupOutputGuard&) = delete;
};

}  // namespace trellwick
