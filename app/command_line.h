#pragma once

// The command line: which files to open, or an answer that needs no window (--help, --version, an
// unknown option). Plain C++, read before the GUI starts, so that these answers need no display.
//
//   trellwick [OPTION]... [--] [FILE]...
//
// Options are -h/--help and --version; the first of them, or the first unknown word that begins with
// '-', decides the answer. "--" ends the options: every argument after it is a file, even "--help".
// A lone "-" is a file name.
//
// Qt's standard options (-style, -reverse, -platform, -geometry, ... and their "--" forms, as Qt
// spells them) are set aside, each with its value, for the QApplication. Qt reads every argument it
// is given as a possible option of its own and knows no "--", so it is handed these and nothing else:
// a file named "-reverse" after "--" stays a file.

#include <cstdio>
#include <string>
#include <vector>

namespace trellwick {

struct CommandLine {
  enum Action { kOpen, kHelp, kVersion, kError };
  Action action = kOpen;
  std::vector<std::string> files;  // for kOpen, in the order given
  // For kOpen: Qt's options that were given, each followed by its value where it takes one, in the
  // order given.
  std::vector<std::string> toolkitArguments;
  std::string error;  // for kError: what was wrong, one line without the program's name
};

// `arguments` are those after the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The texts of --help and --version, each ending in a line break.
std::string commandLineHelp();
std::string commandLineVersion();
// The message for a kError answer: the error, then how to get help; ends in a line break.
std::string commandLineErrorMessage(const CommandLine& commandLine);

// True when there may be a display to show windows on: DISPLAY or WAYLAND_DISPLAY is set, or
// QT_QPA_PLATFORM or a -platform option of `commandLine` names a platform (offscreen, for one).
// Without one, Qt would abort at start. Whether a display named can be reached is found as Qt connects
// to it (ApplicationMain).
bool hasDisplay(const CommandLine& commandLine = {});
// The line that says there is none, or none that can be reached, ending in a line break.
std::string noDisplayMessage();

// Writes `text`, the help or the version, to `out` and flushes it; 0. When it cannot all be written
// (a full disk, /dev/full), says why on `err`, as far as that can be written, and answers
// kExitWriteError.
int writeAnswer(const std::string& text, std::FILE* out, std::FILE* err);

// The exit statuses of the answers that need no window (the run's own is 0, or 1 when files were
// named and none opened).
inline constexpr int kExitNoDisplay = 1;
inline constexpr int kExitWriteError = 1;  // the help or the version could not be written
inline constexpr int kExitUsage = 2;       // an unknown option, or one of Qt's without its value

}  // namespace trellwick
