// Running out of memory: what a command needs in proportion to the file cannot be had, and the
// command ends in the not-enough-memory alert with the document, its edits and its file as they were.
// This test program replaces the global operator new, so that an allocation of at least a chosen
// size fails as it does when the address space or the machine is full: the small allocations of the
// widgets and alerts still succeed, the large ones of a large file do not.

#include <QLabel>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "model/vmx_format.h"
#include "tests/document/vmx_editor_fixture.h"
#include "tests/model/saved_header.h"

namespace {

// Allocations of this many bytes or more fail while it is below SIZE_MAX.
std::size_t failingSize = SIZE_MAX;

void* allocate(std::size_t size, std::size_t alignment) {
  if (size >= failingSize) throw std::bad_alloc();
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size ? size : 1)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return allocate(size, static_cast<std::size_t>(a));
}
// The reading of a file asks for its bytes without an exception; they fail alike.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace trellwick {
namespace {

// Above what a window and its alerts take at once, below what the large file takes.
constexpr std::size_t kLargeAllocation = std::size_t(4) << 20;
constexpr int kEntries = 300000;

class MemoryTest : public VMXEditorTest {
 protected:
  void TearDown() override {
    failingSize = SIZE_MAX;
    VMXEditorTest::TearDown();
  }

  // A file of kEntries settings, six megabytes.
  static std::string largeFile() {
    std::string bytes;
    char line[64];
    for (int i = 0; i < kEntries; ++i)
      bytes.append(line,
                   static_cast<std::size_t>(std::snprintf(line, sizeof line, "key%06d = \"%d\"\n", i, i)));
    return bytes;
  }

  // Runs `command` while allocations of `largest` bytes or more fail, answering the alert it should
  // show with OK.
  void withoutMemory(const std::function<void()>& command, std::size_t largest = kLargeAllocation) {
    alertsBefore_ = answerer.shown().size();
    answerer.pressButton("OK");
    failingSize = largest;
    command();
    failingSize = SIZE_MAX;
    QApplication::processEvents();
  }

  // The one alert that the last withoutMemory showed.
  void expectAlert(const QString& text, const QString& informative) {
    ASSERT_EQ(answerer.shown().size(), alertsBefore_ + 1);
    EXPECT_EQ(answerer.shown().back().text, text);
    EXPECT_EQ(answerer.shown().back().informativeText, informative);
  }

 private:
  std::size_t alertsBefore_ = 0;
};

const QString kEditsKept =
    QStringLiteral("Close other documents or programs and try again. Your changes are kept.");

TEST_F(MemoryTest, AFileThatDoesNotFitOpensNothingAndSaysSoAndOtherFilesStillOpen) {
  writeFile(path("large.vmx"), largeFile());
  writeFile(path("small.vmx"), "memsize = \"512\"\n");
  withoutMemory([&] {
    EXPECT_EQ(openFile(path("large.vmx")), nullptr);
    EXPECT_NE(controller().openDocumentWithContentsOfFile(path("small.vmx")), nullptr);
  });
  expectAlert("There is not enough memory to open \u201Clarge.vmx\u201D.",
              "Close other documents or programs and try again.");
  ASSERT_EQ(controller().documents().size(), 1u);
  EXPECT_EQ(controller().documents()[0]->displayName(), "small.vmx");
}

// Not "File too big": the file is far below the size limit. So also for the forms decoded whole
// before their lines are taken apart.
TEST_F(MemoryTest, AReadThatRunsOutOfMemorySaysNotEnoughMemory) {
  const std::string utf8 = largeFile();
  std::string utf16 = "\xFF\xFE";
  for (const char c : utf8) utf16 += std::string{c, '\0'};
  const std::pair<const char*, std::string> files[] = {
      {"UTF-8", utf8},
      {"UTF-16", utf16},
      {"ISO-2022-JP", ".encoding = \"ISO-2022-JP\"\nfolder = \"\x1B$BF|K\\\x1B(B\"\n" + utf8},
  };
  for (const auto& [form, bytes] : files) {
    KeyValueStore store;
    failingSize = kLargeAllocation;
    const VMXReadResult result = readVMXData(bytes, store, [](TextView) { return true; });
    failingSize = SIZE_MAX;
    EXPECT_EQ(result.outcome, VMXReadResult::kOutOfMemory) << form;
    KeyValueStore read;
    EXPECT_EQ(readVMXData(bytes, read, [](TextView) { return true; }).outcome, VMXReadResult::kRead) << form;
    EXPECT_EQ(read.count(), static_cast<std::size_t>(kEntries) + (bytes == utf8 || bytes == utf16 ? 0 : 2))
        << form;
  }
}

TEST_F(MemoryTest, ASaveThatCannotEncodeKeepsTheEditsAndTheFileAndCanBeDoneAgain) {
  const std::string bytes = largeFile();
  ASSERT_NE(open("large.vmx", bytes), nullptr);
  add("annotation", "\"mine\"");
  bool saved = true;
  withoutMemory([&] { saved = document->saveDocument(); });

  EXPECT_FALSE(saved);
  expectAlert("There is not enough memory to save \u201Clarge.vmx\u201D.", kEditsKept);
  EXPECT_EQ(readFile(path("large.vmx")), bytes);
  EXPECT_TRUE(document->isDocumentEdited());
  ASSERT_TRUE(document->saveDocument());
  EXPECT_TRUE(readFile(path("large.vmx")).starts_with(kSavedHeader + "annotation = \"mine\"\nkey000000"));
}

// Delete of every row needs a step as large as the file; undoing it a store as large. Neither is half
// done: the table, the edited mark and Undo stay as they were, and the command works once memory is
// there again.
TEST_F(MemoryTest, ADeleteAndItsUndoThatDoNotFitLeaveTheDocumentAsItWas) {
  ASSERT_NE(open("large.vmx", largeFile()), nullptr);
  WindowController& windowController = *document->windowController();
  windowController.sendAction("selectAll:", nullptr);
  withoutMemory([&] { windowController.sendAction("delete:", nullptr); });
  expectAlert("There is not enough memory to delete the entries from \u201Clarge.vmx\u201D.", kEditsKept);
  EXPECT_EQ(document->entryTable().numberOfRowsInTableView(*document->editTable), kEntries);
  EXPECT_EQ(table->model()->rowCount(), kEntries);
  EXPECT_FALSE(document->isDocumentEdited());

  windowController.sendAction("delete:", nullptr);
  ASSERT_EQ(table->model()->rowCount(), 0);
  withoutMemory([&] { windowController.sendAction("undo:", nullptr); });
  expectAlert("There is not enough memory to undo the change in \u201Clarge.vmx\u201D.", kEditsKept);
  EXPECT_EQ(document->entryTable().numberOfRowsInTableView(*document->editTable), 0);
  EXPECT_TRUE(document->isDocumentEdited());

  windowController.sendAction("undo:", nullptr);
  EXPECT_EQ(table->model()->rowCount(), kEntries);
  EXPECT_FALSE(document->isDocumentEdited());
}

// A Reopen with Encoding whose step does not fit leaves the entries, the reading the window tells of
// and the set it marks as they were, and can be done once memory is there.
TEST_F(MemoryTest, AReopenThatDoesNotFitLeavesTheReadingAsItWas) {
  ASSERT_NO_FATAL_FAILURE(loadMainMenu());
  std::string latin1;
  for (int i = 0; i < 120000; ++i) latin1 += "k" + std::to_string(i) + " = \"\xE9\"\n";
  ASSERT_NE(open("latin1.vmx", latin1), nullptr);
  auto* status = window->findChild<QLabel*>("statusText");
  ASSERT_NE(status, nullptr);
  const QString asRead = status->text();
  ASSERT_TRUE(asRead.contains("Read as Mac OS Roman")) << asRead.toStdString();
  QAction* windows1252 = nullptr;
  for (QAction* item : window->menuBar()->findChildren<QAction*>())
    if (item->property("representedObject").toString() == "windows-1252") windows1252 = item;
  ASSERT_NE(windows1252, nullptr);
  // The file's bytes and its store fit; the step's changes, one for each entry, do not.
  constexpr std::size_t kLargerThanTheStore = std::size_t(8) << 20;
  withoutMemory(
      [&] {
        document->windowController()->validateMenuItems();
        windows1252->trigger();
      },
                kLargerThanTheStore);
  expectAlert("There is not enough memory to reopen \u201Clatin1.vmx\u201D.", kEditsKept);
  EXPECT_EQ(status->text(), asRead);
  EXPECT_EQ(*document->vmxKeyValues().objectForKey(u"k0"), u"\"\u00C8\"");
  EXPECT_EQ(shownCommand("undo:"), "Undo (disabled)");

  document->windowController()->validateMenuItems();
  windows1252->trigger();
  EXPECT_EQ(*document->vmxKeyValues().objectForKey(u"k0"), u"\"\u00E9\"");
  EXPECT_TRUE(status->text().contains("Read as windows-1252, as chosen")) << status->text().toStdString();
}

// Memory that runs out while the window handles an event outside any command (here, an event the
// table's own view takes) does not end the process: the event is dropped, and the alert names the
// document, whose edits stay.
TEST_F(MemoryTest, AnEventThatRunsOutOfMemoryOutsideACommandEndsInTheAlertNotTheProcess) {
  ASSERT_NE(open("small.vmx", "memsize = \"512\"\n"), nullptr);
  add("annotation", "\"mine\"");
  struct Throwing : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::User) throw std::bad_alloc();
      return false;
    }
  } throwing;
  table->viewport()->installEventFilter(&throwing);
  withoutMemory([&] {
    QEvent event(QEvent::User);
    QApplication::sendEvent(table->viewport(), &event);
  });
  expectAlert("There is not enough memory to finish the command in \u201Csmall.vmx\u201D.", kEditsKept);
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"annotation=\"mine\"", "memsize=\"512\""}));
}

}  // namespace
}  // namespace trellwick
