#include "app/command_line.h"

#include <cerrno>
#include <cstddef>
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

// The options that QGuiApplication and QApplication take out of the arguments they are given, as
// their documentation lists them; each but -reverse takes the next argument for its value. Qt reads
// "--style" as "-style", and takes "-style=NAME" and "-stylesheet=FILE" in one word.
struct ToolkitOption {
  const char* name;
  bool takesValue;
  bool joinedValue;  // "-name=value" is taken too
};
constexpr ToolkitOption kToolkitOptions[] = {
    {"-style", true, true},         {"-stylesheet", true, true},          {"-reverse", false, false},
    {"-platform", true, false},     {"-platformpluginpath", true, false}, {"-platformtheme", true, false},
    {"-plugin", true, false},       {"-qwindowgeometry", true, false},    {"-qwindowicon", true, false},
    {"-qwindowtitle", true, false}, {"-geometry", true, false},  // on X11, as -qwindowgeometry
    {"-display", true, false},                                   // on X11
    {"-session", true, false},                                   // given by the desktop's session manager
};

// The option of kToolkitOptions that `argument` spells, with *joined set when it carries its value
// after '='; null for none.
const ToolkitOption* toolkitOption(const std::string& argument, bool* joined) {
  // Qt drops one dash of a word that begins with two.
  const std::string word = argument.rfind("--", 0) == 0 ? argument.substr(1) : argument;
  for (const ToolkitOption& option : kToolkitOptions) {
    const std::string name = option.name;
    *joined = option.joinedValue && word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
              word[name.size()] == '=';
    if (word == name || *joined) return &option;
  }
  return nullptr;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool options = true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    bool joined = false;
    if (!options || argument.size() < 2 || argument[0] != '-') {
      line.files.push_back(argument);
    } else if (argument == "--") {
      options = false;
    } else if (argument == "-h" || argument == "--help") {
      return answer(CommandLine::kHelp);
    } else if (argument == "--version") {
      return answer(CommandLine::kVersion);
    } else if (const ToolkitOption* option = toolkitOption(argument, &joined)) {
      line.toolkitArguments.push_back(argument);
      if (option->takesValue && !joined) {
        // Qt takes the next argument as the value, whatever it is: so does the split here.
        if (i + 1 == arguments.size())
          return answer(CommandLine::kError, "option '" + argument + "' needs a value");
        line.toolkitArguments.push_back(arguments[++i]);
      }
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
         "Qt's standard options are passed to Qt, also spelled with two dashes:\n"
         "  -style STYLE              the widget style, such as Fusion; also -style=STYLE\n"
         "  -stylesheet FILE          a Qt style sheet for every window; also -stylesheet=FILE\n"
         "  -reverse                  lay the windows out from right to left\n"
         "  -platform NAME            the window system: xcb, wayland or offscreen\n"
         "  -qwindowgeometry WxH+X+Y  the first window's size and place\n"
         "  -geometry WxH+X+Y         the same, on X11\n"
         "  -platformtheme, -platformpluginpath, -plugin, -qwindowicon, -qwindowtitle,\n"
         "  -display, -session        as Qt's documentation describes them\n"
         "\n"
         "One process serves a desktop session: while Trellwick runs, a second start hands its\n"
         "FILEs to it over the session bus, which opens them or raises the window that has one\n"
         "open, and ends at once with status 0.\n"
         "\n"
         "Exit status: 0 once the last window has closed or the FILEs were handed over, 1 when\n"
         "FILEs were named and none could be opened, when there is no display or when this text\n"
         "cannot be written, 2 for an unknown option or one of Qt's without its value.\n"
         "\n"
         "Qt's environment variables are read too, such as QT_QPA_PLATFORM, QT_STYLE_OVERRIDE and\n"
         "QT_SCALE_FACTOR.\n";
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

bool hasDisplay(const CommandLine& commandLine) {
  for (const std::string& argument : commandLine.toolkitArguments)
    if (argument == "-platform" || argument == "--platform") return true;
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
