// What the undo history keeps for each step while the step sits in it: the heap that 10,000 edits of
// a short value ("1" to "2" and back) leave behind, per edit, made through the window's Add or
// Replace as the user makes them and through the history alone; and what one step of 100,000 entries
// leaves, per entry. The heap is counted two ways: by this program's operator new (the bytes each
// allocation was given) and by malloc's own count (mallinfo2, which sees Qt's allocations too and
// each chunk's header). Counters: bytes_per_step (or bytes_per_entry), malloc_bytes_per_step, and
// text_bytes: the UTF-16 bytes of the key and the two values a step changed.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/memory.h"
#include "document/vmx_editor.h"
#include "model/entry_history.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/text_field.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"

namespace trellwick::bench {
namespace {

constexpr int kEdits = 10'000;
constexpr TextView kKey = u"ethernet0.present";

// The heap in use, as counted by operator new and by malloc.
struct Heap {
  std::size_t counted = heapInUse();
  std::size_t malloced = mallinfo2().uordblks;
};

void setCounters(benchmark::State& state, const Heap& before, const Heap& after, double steps,
                 const char* per, double textBytes) {
  state.counters[std::string("bytes_per_") + per] =
      (static_cast<double>(after.counted) - static_cast<double>(before.counted)) / steps;
  state.counters[std::string("malloc_bytes_per_") + per] =
      (static_cast<double>(after.malloced) - static_cast<double>(before.malloced)) / steps;
  state.counters["text_bytes"] = textBytes;
}

// Edits through the history alone, each one step of one entry, as the window makes it.
void BM_HistoryShortValueEdits(benchmark::State& state) {
  for (auto _ : state) {
    KeyValueStore store;
    store.setObject(u"1", kKey);
    EntryHistory history(store);
    const Heap before;
    for (int i = 0; i < kEdits; ++i) {
      std::vector<EntryChange> changes;
      changes.push_back({Text(kKey), std::nullopt, Text(i % 2 ? u"1" : u"2")});
      history.push(history.prepare(u"Add or Replace", std::move(changes)));
    }
    const Heap after;
    setCounters(state, before, after, kEdits, "step", 2.0 * (kKey.size() + 2));
  }
}
BENCHMARK(BM_HistoryShortValueEdits)->Unit(benchmark::kMillisecond)->Iterations(3);

// One step of 100,000 entries, through the history alone: entries added (0), or the values of
// 100,000 entries replaced (1). The heap the step leaves, less what the store itself takes for the
// change, which a twin of the store measures without a history.
void BM_HistoryLargeStep(benchmark::State& state) {
  constexpr int kEntries = 100'000;
  const bool replace = state.range(0) != 0;
  const auto changesOf = [](TextView value) {
    std::vector<EntryChange> changes;
    for (int i = 0; i < kEntries; ++i)
      changes.push_back({u"scsi0:" + fromUTF8(std::to_string(i)) + u".fileName", std::nullopt, Text(value)});
    return changes;
  };
  const TextView was = u"\"disk.vmdk\"";
  const TextView now = u"\"other.vmdk\"";
  for (auto _ : state) {
    KeyValueStore store;
    KeyValueStore twin;
    if (replace) {
      applyEntryChanges(store, changesOf(was), ChangeSide::kAfter);
      applyEntryChanges(twin, changesOf(was), ChangeSide::kAfter);
    }
    store.ithKey(0);
    twin.ithKey(0);
    EntryHistory history(store);
    Heap before;
    applyEntryChanges(twin, changesOf(now), ChangeSide::kAfter);
    twin.ithKey(0);
    const Heap afterTwin;
    const std::size_t storeCounted = afterTwin.counted - before.counted;
    const std::size_t storeMalloced = afterTwin.malloced - before.malloced;
    before = Heap();
    history.push(history.prepare(u"Paste", changesOf(now)));
    store.ithKey(0);
    Heap after;
    after.counted -= storeCounted;
    after.malloced -= storeMalloced;
    double textUnits = 0;
    for (const EntryChange& change : changesOf(now))
      textUnits += static_cast<double>(change.key.size() + change.after->size() + (replace ? was.size() : 0));
    setCounters(state, before, after, kEntries, "entry", 2.0 * textUnits / kEntries);
  }
}
BENCHMARK(BM_HistoryLargeStep)
    ->ArgName("replace")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Edits through the window: the key and the value typed into the fields, then Add or Replace, each
// one step of the document's history.
void BM_WindowShortValueEdits(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.filePath("edits.vmx");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) std::abort();
  file.write("displayName = \"Build server\"\nethernet0.present = \"1\"\nmemsize = \"4096\"\n");
  file.close();
  DocumentController& controller = DocumentController::sharedDocumentController();
  controller.setDocumentTypes({DocumentType{"Virtual machine configuration", "VMXEditor", {"vmx"}, {}}});
  for (auto _ : state) {
    auto* document = dynamic_cast<VMXEditor*>(controller.openDocumentWithContentsOfFile(path.toStdString()));
    if (!document) return state.SkipWithError("not opened");
    document->windowController()->window()->show();
    QApplication::processEvents();
    const auto edit = [&](int i) {
      document->editNewKey->setStringValue(kKey);
      document->editNewValue->setStringValue(i % 2 ? u"1" : u"2");
      document->performAction("editAddNewLine:", nullptr);
    };
    // A few first, so that what the window makes once (caches, the table's rows) is made by then.
    for (int i = 0; i < 100; ++i) edit(i);
    QApplication::processEvents();
    const Heap before;
    for (int i = 0; i < kEdits; ++i) edit(i);
    QApplication::processEvents();
    const Heap after;
    setCounters(state, before, after, kEdits, "step", 2.0 * (kKey.size() + 2));
    document->close();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_WindowShortValueEdits)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace trellwick::bench
