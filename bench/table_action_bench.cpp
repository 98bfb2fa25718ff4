// The Edit menu's whole-table actions in a window (offscreen) of 1,000,000 entries, each through the
// window's own path (the menu's action on the document) and up to the next paint: Delete and Cut of
// 100,000 selected rows, every tenth, and Paste of 100,000 new settings, each with its Undo; Copy of
// every row. Goal: each under 0.2 s.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <sstream>
#include <string>

#include "bench/vmx_generator.h"
#include "document/vmx_editor.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"

namespace trellwick::bench {
namespace {

constexpr std::size_t kEntries = 1'000'000;
constexpr int kEvery = 10;  // of the rows, one in this many selected: 100,000

// A window over a generated file of kEntries settings, shown.
struct LargeWindow {
  LargeWindow() {
    const QString path = folder.filePath("large.vmx");
    QFile file(path);
    const std::string text = generateVMX(kEntries);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0)
      std::abort();
    file.close();
    DocumentController& controller = DocumentController::sharedDocumentController();
    controller.setDocumentTypes({DocumentType{"Virtual machine configuration", "VMXEditor", {"vmx"}, {}}});
    document = dynamic_cast<VMXEditor*>(controller.openDocumentWithContentsOfFile(path.toStdString()));
    if (!document) std::abort();
    window = document->windowController()->window();
    window->show();
    paint();
  }
  ~LargeWindow() {
    document->close();
    QApplication::processEvents();
  }
  void paint() const {
    window->repaint();
    QApplication::processEvents();
  }
  void perform(const char* action) const {
    document->performAction(action, nullptr);
    paint();
  }
  void selectEveryTenthRow() const {
    IndexSet rows;
    for (int row = 0; row < document->editTable->numberOfRows(); row += kEvery) rows.insert(rows.end(), row);
    document->editTable->selectRowIndexes(rows, false);
    paint();
  }

  QTemporaryDir folder;
  VMXEditor* document = nullptr;
  Window* window = nullptr;
};

// The action (`undo` false) or its Undo timed, the other not.
void timeActionOrUndo(benchmark::State& state, const char* action, bool undo) {
  LargeWindow shown;
  for (auto _ : state) {
    state.PauseTiming();
    shown.selectEveryTenthRow();
    if (undo) {
      shown.perform(action);
      state.ResumeTiming();
      shown.perform("undo:");
    } else {
      state.ResumeTiming();
      shown.perform(action);
      state.PauseTiming();
      shown.perform("undo:");
      state.ResumeTiming();
    }
    state.PauseTiming();
    if (shown.document->vmxKeyValues().count() != kEntries)
      return state.SkipWithError("the entries did not come back");
    state.ResumeTiming();
  }
  state.counters["selected"] = static_cast<double>(kEntries / kEvery);
}

void BM_DeleteEveryTenthRow(benchmark::State& state) { timeActionOrUndo(state, "delete:", false); }
void BM_UndoDeleteOfEveryTenthRow(benchmark::State& state) { timeActionOrUndo(state, "delete:", true); }
void BM_CutEveryTenthRow(benchmark::State& state) { timeActionOrUndo(state, "cut:", false); }
void BM_UndoCutOfEveryTenthRow(benchmark::State& state) { timeActionOrUndo(state, "cut:", true); }
BENCHMARK(BM_DeleteEveryTenthRow)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UndoDeleteOfEveryTenthRow)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CutEveryTenthRow)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UndoCutOfEveryTenthRow)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100,000 settings whose keys the window does not hold: the generated ones under a prefix of their own.
std::string newSettings() {
  std::istringstream lines(generateVMX(kEntries / kEvery));
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    if (line.find('=') != std::string::npos && line.front() != '#') text += "pasted.";
    text += line + '\n';
  }
  return text;
}

void timePasteOrUndo(benchmark::State& state, bool undo) {
  LargeWindow shown;
  QApplication::clipboard()->setText(QString::fromStdString(newSettings()));
  for (auto _ : state) {
    if (undo) {
      state.PauseTiming();
      shown.perform("paste:");
      state.ResumeTiming();
      shown.perform("undo:");
    } else {
      shown.perform("paste:");
      state.PauseTiming();
      if (shown.document->vmxKeyValues().count() != kEntries + kEntries / kEvery)
        return state.SkipWithError("not pasted");
      shown.perform("undo:");
      state.ResumeTiming();
    }
  }
  state.counters["pasted"] = static_cast<double>(kEntries / kEvery);
}

void BM_PasteNewSettings(benchmark::State& state) { timePasteOrUndo(state, false); }
void BM_UndoPasteOfNewSettings(benchmark::State& state) { timePasteOrUndo(state, true); }
BENCHMARK(BM_PasteNewSettings)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UndoPasteOfNewSettings)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyEveryRow(benchmark::State& state) {
  LargeWindow shown;
  shown.perform("selectAll:");
  for (auto _ : state) shown.perform("copy:");
  if (QApplication::clipboard()->text().isEmpty()) state.SkipWithError("nothing copied");
  state.counters["rows"] = static_cast<double>(kEntries);
}
BENCHMARK(BM_CopyEveryRow)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace trellwick::bench
