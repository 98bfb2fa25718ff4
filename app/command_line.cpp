#include "app/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/product.h"
#include "trellwick/version.h"

namespace trellwick {

namespace {

CommandLine answer(CommandLine::Action action, std::string error = {}) {
  CommandLine line;
  line.action = action;
  line.error = std::move(error);
  return line;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool options = true;
  for (const std::string& argument : arguments) {
    if (!options || argument.size() < 2 || argument[0] != '-') {
      line.files.push_back(argument);
    } else if (argument == "--") {
      options = false;
    } else if (argument == "-h" || argument == "--help") {
      return answer(CommandLine::kHelp);
    } else if (argument == "--version") {
      return answer(CommandLine::kVersion);
    } else {
      return answer(CommandLine::kError, "unknown option '" + argument + "'");
    }
  }
  return line;
}

std::string commandLineHelp() {
  return "Usage: trellwick [OPTION]... [--] [FILE]...\n"
         "Open each FILE, a virtual machine configuration (.vmx), in a window of its own.\n"
         "With no FILE, show the open panel.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "      --         end the options: every argument after it is a FILE, even one that\n"
         "                 begins with '-'\n"
         "\n"
         "Exit status: 0 once the last window has closed, 1 when FILEs were named and none could\n"
         "be opened, when there is no display or when this text cannot be written, 2 for an\n"
         "unknown option.\n"
         "\n"
         "Qt's own command-line options are not taken; its environment variables are, such as\n"
         "QT_QPA_PLATFORM, QT_STYLE_OVERRIDE and QT_SCALE_FACTOR.\n";
}

std::string commandLineVersion() { return std::string(kProductName) + " " + kTrellwickVersion + "\n"; }

std::string commandLineErrorMessage(const CommandLine& commandLine) {
  return "trellwick: " + commandLine.error + "\nTry 'trellwick --help'.\n";
}

int writeAnswer(const std::string& text, std::FILE* out, std::FILE* err) {
  // Output to a file is buffered: a failure may show only when it is flushed.
  if (std::fputs(text.c_str(), out) >= 0 && std::fflush(out) == 0) return 0;
  const int error = errno;
  std::fprintf(err, "trellwick: cannot write the output: %s\n", std::strerror(error));
  std::fflush(err);
  return kExitWriteError;
}

bool hasDisplay() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return true;
  }
  return false;
}

std::string noDisplayMessage() {
  return "trellwick: no display to open windows on (DISPLAY and WAYLAND_DISPLAY name none that can be "
         "reached); run it in a desktop session, or under a virtual X server: xvfb-run -a trellwick FILE\n";
}

}  // namespace trellwick
