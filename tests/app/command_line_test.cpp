// The command line as it is read before the GUI starts: which files open, and which answers need no
// window.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "trellwick/version.h"

namespace trellwick {
namespace {

// What has been written to `file`, from its start.
std::string contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

TEST(CommandLineTest, OptionsFilesAndTheEndOfOptions) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLine::Action action;
    std::vector<std::string> files;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, CommandLine::kOpen, {}, ""},
      {{"a.vmx", "dir/b.vmx"}, CommandLine::kOpen, {"a.vmx", "dir/b.vmx"}, ""},
      {{"--help"}, CommandLine::kHelp, {}, ""},
      {{"-h"}, CommandLine::kHelp, {}, ""},
      {{"a.vmx", "--version"}, CommandLine::kVersion, {}, ""},
      {{"--version", "--frobnicate"}, CommandLine::kVersion, {}, ""},  // the first option decides
      {{"--frobnicate", "--help"}, CommandLine::kError, {}, "unknown option '--frobnicate'"},
      {{"-x"}, CommandLine::kError, {}, "unknown option '-x'"},
      {{"-hx"}, CommandLine::kError, {}, "unknown option '-hx'"},
      {{"--help=all"}, CommandLine::kError, {}, "unknown option '--help=all'"},
      {{"--", "--help"}, CommandLine::kOpen, {"--help"}, ""},
      {{"a.vmx", "--", "-x", "--", "b.vmx"}, CommandLine::kOpen, {"a.vmx", "-x", "--", "b.vmx"}, ""},
      {{"-"}, CommandLine::kOpen, {"-"}, ""},  // a file named "-"
      {{"--", "-reverse", "x.vmx"}, CommandLine::kOpen, {"-reverse", "x.vmx"}, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.files, c.files) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
    EXPECT_TRUE(line.toolkitArguments.empty()) << shown;
  }
}

// Qt's own options are set aside, with their values, for the QApplication: Qt would take any word it
// is given for one of its options, "--" or no "--", so it is given these alone.
TEST(CommandLineTest, QtsOptionsGoToQtWithTheirValues) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLine::Action action;
    std::vector<std::string> files;
    std::vector<std::string> toolkit;
    std::string error;
  };
  using A = CommandLine;
  const std::vector<Case> cases = {
      {{"-style", "Fusion", "-reverse", "a.vmx"}, A::kOpen, {"a.vmx"}, {"-style", "Fusion", "-reverse"}, ""},
      {{"--style", "Fusion", "--reverse"}, A::kOpen, {}, {"--style", "Fusion", "--reverse"}, ""},
      {{"-style=Fusion", "--stylesheet=a.qss"}, A::kOpen, {}, {"-style=Fusion", "--stylesheet=a.qss"}, ""},
      {{"-platform", "offscreen", "-geometry", "800x600+0+0", "-qwindowgeometry", "640x480"},
       A::kOpen,
       {},
       {"-platform", "offscreen", "-geometry", "800x600+0+0", "-qwindowgeometry", "640x480"},
       ""},
      // A value is the next word, whatever it looks like, as Qt takes it.
      {{"-stylesheet", "-x.qss", "a.vmx"}, A::kOpen, {"a.vmx"}, {"-stylesheet", "-x.qss"}, ""},
      {{"-stylesheet", "--", "a.vmx"}, A::kOpen, {"a.vmx"}, {"-stylesheet", "--"}, ""},
      // After "--" they are files, and Qt never sees them.
      {{"-reverse", "--", "-reverse", "-style", "x"},
       A::kOpen,
       {"-reverse", "-style", "x"},
       {"-reverse"},
       ""},
      // Qt takes "=" with -style and -stylesheet only, and one dash too many not at all.
      {{"-platform=offscreen"}, A::kError, {}, {}, "unknown option '-platform=offscreen'"},
      {{"-reverse=yes"}, A::kError, {}, {}, "unknown option '-reverse=yes'"},
      {{"---style", "x"}, A::kError, {}, {}, "unknown option '---style'"},
      {{"-styles", "x"}, A::kError, {}, {}, "unknown option '-styles'"},
      {{"a.vmx", "-style"}, A::kError, {}, {}, "option '-style' needs a value"},
      {{"-style", "Fusion", "--help"}, A::kHelp, {}, {}, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.files, c.files) << shown;
    EXPECT_EQ(line.toolkitArguments, c.toolkit) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
  }
}

TEST(CommandLineTest, AnErrorNamesTheProgramAndTellsWhereHelpIs) {
  EXPECT_EQ(commandLineErrorMessage(parseCommandLine({"-x"})),
            "trellwick: unknown option '-x'\nTry 'trellwick --help'.\n");
}

TEST(CommandLineTest, HelpNamesEveryOptionAndVersionTheVersion) {
  const std::string help = commandLineHelp();
  EXPECT_EQ(help.rfind("Usage: trellwick [OPTION]... [--] [FILE]...\n", 0), 0u);
  for (const char* option : {"-h, --help", "--version", "--  ", "-style STYLE", "-stylesheet FILE",
                             "-reverse", "-platform NAME", "-geometry WxH+X+Y", "-qwindowgeometry WxH+X+Y"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  EXPECT_EQ(commandLineVersion(), std::string("Trellwick ") + kTrellwickVersion + "\n");
}

// The help and the version go to a file that may refuse them: the failure is seen when they are
// flushed, said on the error stream, and gives status 1.
TEST(CommandLineTest, AnAnswerThatCannotBeWrittenSaysWhyAndFails) {
  struct Case {
    const char* out;  // a file that takes anything when null
    int status;
    std::string written;
    std::string error;
  };
  const Case cases[] = {
      {nullptr, 0, commandLineVersion(), ""},
      {"/dev/full", 1, "", "trellwick: cannot write the output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out ? c.out : "a temporary file");
    std::FILE* out = c.out ? std::fopen(c.out, "w") : std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(writeAnswer(commandLineVersion(), out, err), c.status);
    EXPECT_EQ(contents(out), c.written);
    EXPECT_EQ(contents(err), c.error);
    std::fclose(out);
    std::fclose(err);
  }
  // An error stream that cannot be written either still gives the status.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(writeAnswer(commandLineHelp(), full, full), 1);
  std::fclose(full);
}

}  // namespace
}  // namespace trellwick
