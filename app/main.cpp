// The entry point. The command line is read first, so that --help, --version and a mistyped option
// are answered without a display; then the platform learns the classes that the resources name and
// the forms compiled from them, and opens the files named, and its result is the exit status.

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/application_classes.h"
#include "app/command_line.h"
#include "model/settings_catalogue.h"
#include "platform/appkit/application.h"
#include "platform/appkit/resource_classes.h"
#include "resources/compiled_nibs.h"

int main(int argc, char** argv) {
  using namespace trellwick;
  const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case CommandLine::kHelp:
      return writeAnswer(commandLineHelp(), stdout, stderr);
    case CommandLine::kVersion:
      return writeAnswer(commandLineVersion(), stdout, stderr);
    case CommandLine::kError:
      std::fputs(commandLineErrorMessage(line).c_str(), stderr);
      return kExitUsage;
    case CommandLine::kOpen:
      break;
  }
  if (!hasDisplay(line)) {
    std::fputs(noDisplayMessage().c_str(), stderr);
    return kExitNoDisplay;
  }
  // The catalogue of settings, which the first window needs for its problems and the meaning of a
  // key, is read from its rows while the fonts are read and the menu is made; the window waits for it
  // only if it comes first. Not before: beside Qt's own start, it made that start slower by more
  // than it took.
  std::thread catalogue;
  setResourceClasses(applicationClasses());
  setCompiledNibs(compiledNibs());
  // A display that is named but cannot be reached is told as no display at all.
  const int status = ApplicationMain(
      argv[0], line.files, kDefaultApplicationDescription, {noDisplayMessage(), kExitNoDisplay},
      line.toolkitArguments, [&catalogue] { catalogue = std::thread([] { SettingsCatalogue::builtIn(); }); });
  if (catalogue.joinable()) catalogue.join();
  return status;
}
