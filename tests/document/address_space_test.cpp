// Running out of memory under a real limit on the address space, as `ulimit -v` or a container sets
// one: every allocation past it fails, those of Qt, ICU and the C library as much as the program's
// own, and a mapping of the file too. Each case runs in a child process of its own, started afresh
// (a death test in the threadsafe style), so that Qt starts in it as in any run. The child lowers its
// RLIMIT_AS to what it has mapped plus a little room, opens, sorts or saves a file of a million
// settings, and must exit by itself once the not-enough-memory alert has been answered. An abort or a
// signal, which is how a failure that std::bad_alloc does not carry ends a process, fails the case.

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <QProgressDialog>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/appkit/progress_panel.h"
#include "tests/document/vmx_editor_fixture.h"
#include "tests/model/saved_header.h"

namespace trellwick {
namespace {

// The address sanitizer maps terabytes for its shadow memory: no limit leaves room for the test alone.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
constexpr int kEntries = 1000000;

// The room left above what the child has mapped. An open takes the file's 21 MB mapped and about
// four times that for the store (the estimate says seven), more than kRoomToOpen; a save takes the
// text's 21 MB, more than kRoomToSave. The sort of a million keys takes some 26 MB of buffers, its
// items and then the order, once the file's 21 MB are given back before it: more than those and
// kRoomToSort. Each leaves enough for an alert once what the operation took is given back.
constexpr std::uint64_t kRoomToOpen = 64 * kMiB;
constexpr std::uint64_t kRoomToSave = 16 * kMiB;
constexpr std::uint64_t kRoomToSort = 1 * kMiB;

// The bytes of the address space the process has mapped (VmSize of /proc/self/status); 0 when unknown.
std::uint64_t mappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// Lowers the soft limit on the address space to what is mapped now and `room` more. The hard limit
// stays, so that liftAddressSpaceLimit can raise the soft one again.
bool limitAddressSpace(std::uint64_t room) {
  const std::uint64_t mapped = mappedBytes();
  struct rlimit limit {};
  if (mapped == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = mapped + room;
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

void liftAddressSpaceLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_AS, &limit);
}

// A file of kEntries settings, 21 MB.
std::string largeFile() {
  std::string bytes;
  char line[64];
  for (int i = 0; i < kEntries; ++i)
    bytes.append(line,
                 static_cast<std::size_t>(std::snprintf(line, sizeof line, "key%06d = \"%d\"\n", i, i)));
  return bytes;
}

// A document that, like one on a system whose limits cannot be read, knows of no limit on its address
// space: its open is not refused by the estimate, and the read itself meets the limit.
class DocumentBlindToTheLimit : public VMXEditor {
 public:
  MemorySources memorySources() const override {
    MemorySources sources = MemorySources::ofThisProcess();
    sources.addressSpaceLimit = [] { return std::optional<std::uint64_t>(); };
    return sources;
  }
};

// Matches a child's error output that holds `text`.
class Holds : public ::testing::MatcherInterface<const std::string&> {
 public:
  explicit Holds(std::string text) : text_(std::move(text)) {}
  bool MatchAndExplain(const std::string& output, ::testing::MatchResultListener*) const override {
    return output.find(text_) != std::string::npos;
  }
  void DescribeTo(std::ostream* os) const override { *os << "holds \"" << text_ << "\""; }

 private:
  std::string text_;
};
::testing::Matcher<const std::string&> holds(std::string text) {
  return ::testing::MakeMatcher(new Holds(std::move(text)));
}

enum class Operation {
  kOpen,                 // the estimate, which reads the limit, refuses the file before reading it
  kOpenPastTheEstimate,  // the read runs out
  kFirstSort,            // the read fits, the sort of its keys for the table does not
  kSave,                 // the estimate of a save, which reads the limit, refuses it before it begins
  kSavePastTheEstimate,  // the text of the store does not fit
};

class AddressSpaceTest : public VMXEditorTest {
 protected:
  // In the child: runs `operation` under the limit and ends the process, never returning. What the
  // alerts said goes to the error output, "alert: TEXT" and "informative: TEXT" for each, then
  // "failure: WHAT" for anything else that went wrong, which also makes the exit status 1.
  [[noreturn]] void runInChild(Operation operation) {
    // One heap for every thread: an open reads on threads of its own, and each would otherwise get a
    // heap of its own, whose room a later allocation under the limit could take. So what is mapped
    // stays what the process can have.
    ::mallopt(M_ARENA_MAX, 1);
    // Blocks from 128 kB on are mapped each on its own, and unmapped when freed, whatever was freed
    // before: the C library otherwise raises that bound to the size of a mapped block once one is
    // freed (a sort's buffer of some MB, say), and later blocks up to that size then come from the heap,
    // whose freed room stays mapped for any allocation after them, a save's text among them.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
    // Threads started from now on take a small stack: Qt's painting hands large fills to threads it
    // starts when it first needs them, and waits for them; under the limit a thread that cannot get the
    // default 8 MB stack never starts, and the painting waits for ever.
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, std::size_t(256) << 10);
    pthread_setattr_default_np(&small);
    pthread_attr_destroy(&small);
    ProgressPanel::setShowDelay(std::chrono::milliseconds(60000));  // no panel but in the case that wants one
    // Qt loads fonts and styles as it first shows a window: the room under the limit is not for that.
    writeFile(path("small.vmx"), "memsize = \"512\"\n");
    if (!openFile(path("small.vmx"))) endChild("the small file did not open");
    document->close();
    QApplication::processEvents();
    writeFile(path("big.vmx"), largeFile());

    try {
      runOperation(operation);
    } catch (const std::exception& exception) {
      endChild(std::string("an exception left the operation: ") + exception.what());
    }
    if (!controller().documents().empty() && operation != Operation::kSave &&
        operation != Operation::kSavePastTheEstimate)
      endChild("a document stayed open");
    endChild("");
  }

  void runOperation(Operation operation) {
    switch (operation) {
      case Operation::kOpen:
      case Operation::kOpenPastTheEstimate:
        if (operation == Operation::kOpenPastTheEstimate)
          setResourceClasses(
              {.delegates = {}, .documents = {{"VMXEditor", makeInstance<DocumentBlindToTheLimit>}}});
        answerer.pressButton("OK");
        if (!limitAddressSpace(kRoomToOpen)) endChild("no limit could be set");
        if (openFile(path("big.vmx"))) endChild("the file opened");
        break;
      case Operation::kFirstSort: {
        // The limit comes as the read tells its end: the bar full, the store filled, not yet sorted.
        bool limited = false;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&limited] {
          for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* panel = qobject_cast<QProgressDialog*>(widget);
                panel && !limited && panel->value() == panel->maximum())
              limited = limitAddressSpace(kRoomToSort);
        });
        watch.start();
        ProgressPanel::setShowDelay(std::chrono::milliseconds(0));
        // The opening panel; were it not to show, the alert would get this answer, closing it.
        answerer.answerWith([](QWidget* modal) {
          if (!qobject_cast<QProgressDialog*>(modal)) modal->close();
        });
        answerer.pressButton("OK");
        if (openFile(path("big.vmx"))) endChild("the file opened");
        if (!limited) endChild("the read did not reach its end");
        break;
      }
      case Operation::kSave:
      case Operation::kSavePastTheEstimate: {
        if (operation == Operation::kSavePastTheEstimate)
          setResourceClasses(
              {.delegates = {}, .documents = {{"VMXEditor", makeInstance<DocumentBlindToTheLimit>}}});
        if (!openFile(path("big.vmx"))) endChild("the file did not open");
        add("annotation", "\"mine\"");
        answerer.pressButton("OK");
        if (!limitAddressSpace(kRoomToSave)) endChild("no limit could be set");
        if (document->saveDocument()) endChild("the save succeeded");
        liftAddressSpaceLimit();
        if (readFile(path("big.vmx")) != largeFile()) endChild("the file changed");
        if (!document->isDocumentEdited()) endChild("the edits were lost");
        if (!document->saveDocument()) endChild("the save failed once memory was there");
        if (!readFile(path("big.vmx")).starts_with(kSavedHeader + "annotation = \"mine\"\nkey000000"))
          endChild("the second save wrote something else");
        break;
      }
    }
  }

  [[noreturn]] void endChild(const std::string& failure) {
    liftAddressSpaceLimit();
    int alerts = 0;
    for (const testing::ShownDialog& shown : answerer.shown()) {
      if (shown.className != "QMessageBox") continue;
      ++alerts;
      std::fprintf(stderr, "alert: %s\ninformative: %s\n", shown.text.toStdString().c_str(),
                   shown.informativeText.toStdString().c_str());
    }
    std::string problem = failure;
    if (problem.empty() && alerts != 1) problem = std::to_string(alerts) + " alerts showed";
    if (problem.empty() && (answerer.pending() != 0 || answerer.unexpected() != 0))
      problem = "a dialog was not answered as expected";
    if (!problem.empty()) std::fprintf(stderr, "failure: %s\n", problem.c_str());
    std::fflush(stderr);
    // The child's own folder: no destructor runs on the way out.
    std::error_code ignored;
    std::filesystem::remove_all(folder.path().toStdString(), ignored);
    std::_Exit(problem.empty() ? 0 : 1);
  }
};

TEST_F(AddressSpaceTest, AnOperationPastTheLimitEndsInTheNotEnoughMemoryAlert) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer cannot run under a small RLIMIT_AS";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string open = "alert: There is not enough memory to open \u201Cbig.vmx\u201D.\ninformative: ";
  const struct {
    const char* rule;
    Operation operation;
    std::string output;
  } cases[] = {
      {"an open that the estimate refuses names both amounts", Operation::kOpen,
       open + "Reading it needs about "},
      {"an open whose read runs out", Operation::kOpenPastTheEstimate,
       open + "Close other documents or programs and try again.\n"},
      {"an open whose first sort runs out", Operation::kFirstSort,
       open + "Close other documents or programs and try again.\n"},
      {"a save that the estimate refuses names both amounts, keeps the edits and can be done again",
       Operation::kSave,
       "alert: There is not enough memory to save \u201Cbig.vmx\u201D.\ninformative: It needs about "},
      {"a save that cannot make its text keeps the edits and can be done again",
       Operation::kSavePastTheEstimate,
       "alert: There is not enough memory to save \u201Cbig.vmx\u201D.\ninformative: Close other documents "
       "or "
       "programs and try again. Your changes are kept.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EXIT(runInChild(c.operation), ::testing::ExitedWithCode(0), holds(c.output));
  }
}

}  // namespace
}  // namespace trellwick
