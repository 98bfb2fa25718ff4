// A paste of a million settings under a real memory limit of a control group, as a container or a
// desktop session's slice sets one: past it the kernel ends the process, with every unsaved edit,
// rather than fail an allocation. The child process of the case moves itself into a group of its own
// below its present one, limited to what a small document needs and some room, and pastes: the paste
// must be refused with the not-enough-memory alert and the process go on. Where no group can be made
// (no memory controller, or no right to make a group), the case is skipped.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

constexpr const char* kGroupPrefix = "trellwick-test-";

// The folder of this process's memory control group, with the file that limits it: cgroup v2's
// memory.max, or v1's memory.limit_in_bytes. Nothing when there is no memory controller to be seen.
struct Group {
  std::string folder;
  std::string limitFile;
};
std::optional<Group> ownMemoryGroup() {
  std::ifstream membership("/proc/self/cgroup");
  for (std::string line; std::getline(membership, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (line.starts_with("0::")) {
      const std::string folder = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
      if (std::filesystem::exists(folder + "/memory.max")) return Group{folder, "memory.max"};
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      const std::string folder = "/sys/fs/cgroup/memory" + (path == "/" ? std::string() : path);
      if (std::filesystem::exists(folder + "/memory.limit_in_bytes"))
        return Group{folder, "memory.limit_in_bytes"};
    }
  }
  return std::nullopt;
}

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return out.good();
}

class ControlGroupTest : public VMXEditorTest {
 protected:
  // In the child: a group of its own below `parent`, limited to `limit` bytes, which the process
  // then joins; its allocations from then on count against the limit.
  static bool joinLimitedGroup(const Group& parent, std::uint64_t limit) {
    const std::string folder = parent.folder + "/" + kGroupPrefix + std::to_string(::getpid());
    if (::mkdir(folder.c_str(), 0755) != 0) return false;
    return writeText(folder + "/" + parent.limitFile, std::to_string(limit)) &&
           writeText(folder + "/cgroup.procs", std::to_string(::getpid()));
  }

  [[noreturn]] void pasteInChild(const Group& group) {
    ASSERT_NO_FATAL_FAILURE(loadMainMenu());
    if (!open("machine.vmx", "memsize = \"512\"\n")) end("the file did not open");
    // A million settings on the clipboard, 21 MB of text, put there before the limit.
    std::string lines;
    char line[64];
    for (int i = 0; i < 1000000; ++i)
      lines.append(line,
                   static_cast<std::size_t>(std::snprintf(line, sizeof line, "key%06d = \"%d\"\n", i, i)));
    QApplication::clipboard()->setText(QString::fromStdString(lines));
    lines = std::string();
    QApplication::processEvents();
    // The paste would take some hundreds of megabytes: 120 MB is far from enough.
    if (!joinLimitedGroup(group, std::uint64_t(120) << 20)) end("no group could be joined");
    answerer.pressButton("OK");
    choose("paste:");
    QApplication::processEvents();
    if (answerer.shown().size() != 1) end(std::to_string(answerer.shown().size()) + " alerts showed");
    std::fprintf(stderr, "alert: %s\n", answerer.shown()[0].text.toStdString().c_str());
    if (shownRows() != std::vector<std::string>{"memsize=\"512\""}) end("the paste changed the entries");
    end("");
  }

  [[noreturn]] void end(const std::string& failure) {
    if (!failure.empty()) std::fprintf(stderr, "failure: %s\n", failure.c_str());
    std::fflush(stderr);
    std::error_code ignored;
    std::filesystem::remove_all(folder.path().toStdString(), ignored);
    std::_Exit(failure.empty() ? 0 : 1);
  }
};

TEST_F(ControlGroupTest, APasteThatWouldPassTheGroupsLimitIsRefusedWithTheAlertAndTheProcessGoesOn) {
  const std::optional<Group> group = ownMemoryGroup();
  if (!group) GTEST_SKIP() << "no memory control group to be seen";
  {
    const std::string probe = group->folder + "/" + kGroupPrefix + "probe";
    if (::mkdir(probe.c_str(), 0755) != 0)
      GTEST_SKIP() << "no group can be made here: " << std::strerror(errno);
    ::rmdir(probe.c_str());
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(pasteInChild(*group), ::testing::ExitedWithCode(0),
              "alert: There is not enough memory to paste into");
  // The child's group, empty once it has ended.
  for (const auto& entry : std::filesystem::directory_iterator(group->folder))
    if (entry.is_directory() && entry.path().filename().string().starts_with(kGroupPrefix))
      ::rmdir(entry.path().c_str());
}

}  // namespace
}  // namespace trellwick
