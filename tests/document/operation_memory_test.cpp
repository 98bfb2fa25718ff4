// The commands that copy many entries check what they will take against what the process's control
// group leaves before they begin: past the group's limit the kernel ends the process, edits and all,
// rather than failing an allocation. Each is refused with the not-enough-memory alert under a limit
// it would pass, of either version of control groups as the kernel's files report it, and leaves the
// document as it was; with the room there it runs.

#include <QApplication>
#include <QClipboard>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/document/vmx_editor_fixture.h"

namespace trellwick {
namespace {

constexpr int kEntries = 150000;

// A document in a control group, of version 1 or 2, that has `room` bytes left below its limit; the
// machine and the address space set no limit.
class VMXEditorInAGroup : public VMXEditor {
 public:
  static inline int version = 2;
  static inline std::uint64_t room = 0;

  MemorySources memorySources() const override {
    return {[](const std::string& path) -> std::optional<std::string> {
              const std::uint64_t limit = std::uint64_t(1) << 40;
              if (version == 2) {
                if (path == "/proc/self/cgroup") return "0::/session/trellwick\n";
                if (path == "/sys/fs/cgroup/session/trellwick/memory.max")
                  return std::to_string(limit) + "\n";
                if (path == "/sys/fs/cgroup/session/trellwick/memory.current")
                  return std::to_string(limit - room) + "\n";
              } else {
                if (path == "/proc/self/cgroup") return "7:memory:/session/trellwick\n3:cpu,cpuacct:/\n";
                if (path == "/sys/fs/cgroup/memory/session/trellwick/memory.limit_in_bytes")
                  return std::to_string(limit) + "\n";
                if (path == "/sys/fs/cgroup/memory/session/trellwick/memory.usage_in_bytes")
                  return std::to_string(limit - room) + "\n";
              }
              return std::nullopt;
            },
            [] { return std::optional<std::uint64_t>(); }};
  }
};

class OperationMemoryTest : public VMXEditorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VMXEditorTest::SetUp());
    setResourceClasses({.delegates = {}, .documents = {{"VMXEditor", makeInstance<VMXEditorInAGroup>}}});
    VMXEditorInAGroup::room = std::uint64_t(1) << 40;
  }

  static std::string lines(const char* prefix) {
    std::string bytes;
    for (int i = 0; i < kEntries; ++i)
      bytes += prefix + std::to_string(i) + " = \"" + std::to_string(i) + "\"\n";
    return bytes;
  }
};

// Each command, refused under a group with 33 MiB left (1 MiB once the toolkit's share is kept), then
// run once the room is there.
TEST_F(OperationMemoryTest, ACommandThatWouldPassTheGroupsLimitIsRefusedAndLeavesTheDocumentAsItWas) {
  struct Case {
    const char* action;
    const char* operation;  // as the alert names it
  };
  const Case cases[] = {
      {"paste:", "paste into"},        {"copy:", "copy the entries of"},
      {"cut:", "cut the entries of"},  {"delete:", "delete the entries from"},
      {"undo:", "undo the change in"}, {"redo:", "redo the change in"},
      {"saveDocument:", "save"},
  };
  for (const int version : {1, 2}) {
    for (const Case& c : cases) {
      const std::string action = c.action;
      SCOPED_TRACE("cgroup v" + std::to_string(version) + ", " + action);
      VMXEditorInAGroup::version = version;
      VMXEditorInAGroup::room = std::uint64_t(1) << 40;
      const QString name = QString("v%1-%2.vmx").arg(version).arg(QString::fromStdString(action).chopped(1));
      ASSERT_NE(open(name, lines("key")), nullptr);
      WindowController& windowController = *document->windowController();
      QApplication::clipboard()->setText(QString::fromStdString(lines("pasted")));
      // The steps that Undo and Redo would take back: a paste of every line, undone for Redo.
      if (action == "undo:" || action == "redo:") windowController.sendAction("paste:", nullptr);
      if (action == "redo:") windowController.sendAction("undo:", nullptr);
      if (action == "copy:" || action == "cut:" || action == "delete:")
        windowController.sendAction("selectAll:", nullptr);
      if (action == "saveDocument:") add("annotation", "\"mine\"");
      const int rows = table->model()->rowCount();
      const bool edited = document->isDocumentEdited();
      const std::string file = readFile(path(name));
      QApplication::clipboard()->setText(QString::fromStdString(lines("pasted")));

      VMXEditorInAGroup::room = (std::uint64_t(33) << 20);
      const std::size_t alerts = answerer.shown().size();
      answerer.pressButton("OK");
      windowController.sendAction(action, nullptr);
      ASSERT_EQ(answerer.shown().size(), alerts + 1);
      EXPECT_EQ(answerer.shown().back().text,
                QString("There is not enough memory to %1 \u201C%2\u201D.").arg(c.operation, name));
      EXPECT_TRUE(answerer.shown().back().informativeText.startsWith("It needs about "));
      EXPECT_TRUE(answerer.shown().back().informativeText.endsWith(
          "; 1.0 MB are available. Close other documents or programs and try again. Your changes are kept."));
      EXPECT_EQ(table->model()->rowCount(), rows);
      EXPECT_EQ(document->isDocumentEdited(), edited);
      EXPECT_EQ(readFile(path(name)), file);
      EXPECT_EQ(QApplication::clipboard()->text().size(), static_cast<qsizetype>(lines("pasted").size()));

      VMXEditorInAGroup::room = std::uint64_t(1) << 40;
      windowController.sendAction(action, nullptr);
      EXPECT_EQ(answerer.shown().size(), alerts + 1) << "refused with the room there";
      if (action == "saveDocument:") {
        EXPECT_NE(readFile(path(name)), file);
      } else if (action == "copy:") {
        EXPECT_NE(QApplication::clipboard()->text().size(), static_cast<qsizetype>(lines("pasted").size()));
      } else {
        EXPECT_NE(table->model()->rowCount(), rows);
      }
      document->close();
      QApplication::processEvents();
    }
  }
}

}  // namespace
}  // namespace trellwick
