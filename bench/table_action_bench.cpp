// The Edit menu's whole-table actions in a window (offscreen) of 1,000,000 entries, each through the
// window's own path (the menu's action on the document) and up to the next paint: Delete and Cut of
// 100,000 selected rows, every tenth, and Paste of 100,000 new settings, each with its Undo; Copy of
// every row. Goal: each under 0.2 s. Revert to Saved and the bar's Reload of the file changed on disk,
// every other row selected, against the same with no row selected: the difference is what keeping
// the selection costs, whose goal is under 50 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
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
    write(generateVMX(kEntries));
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
  void selectEveryTenthRow() const { selectEvery(kEvery); }
  void selectEvery(int nth) const {
    IndexSet rows;
    for (int row = 0; row < document->editTable->numberOfRows(); row += nth) rows.insert(rows.end(), row);
    document->editTable->selectRowIndexes(rows, false);
    paint();
  }
  // Writes the file the window shows, as another program would.
  void write(const std::string& text) const {
    QFile file(folder.filePath("large.vmx"));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0)
      std::abort();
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

// The generated file with some of its settings changed, as another program may change it: of every
// 10,000 settings, one gone, one with another value and one new beside them.
std::string changedFile() {
  std::istringstream lines(generateVMX(kEntries));
  std::string text;
  std::size_t setting = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find('=') == std::string::npos || line.front() == '#') {
      text += line + '\n';
      continue;
    }
    switch (setting++ % 10'000) {
      case 0:
        break;
      case 1:
        text += line.substr(0, line.find('=')) + "= \"changed\"\n";
        break;
      case 2:
        text += "changed." + std::to_string(setting) + " = \"new\"\n";
        [[fallthrough]];
      default:
        text += line + '\n';
    }
  }
  return text;
}

// Answers the next question that shows with its button `name`, as the user would.
void answerNextQuestion(const QString& name) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, name] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
      if (button->text().remove('&') == name) {
        timer->deleteLater();
        timer->stop();
        button->click();
        return;
      }
    }
  });
  timer->start(0);
}

// Revert to Saved (`reload` false) or the bar's Reload of the file as another program changed it,
// with every other row selected (`scattered`) or none. The file alternates between the generated one
// and changedFile(), so that each read brings some 300 changes; a revert follows an edit of one entry.
void timeReadAgain(benchmark::State& state, bool reload, bool scattered) {
  LargeWindow shown;
  const std::string files[] = {changedFile(), generateVMX(kEntries)};
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    shown.write(files[next++ % 2]);
    if (!reload)
      shown.document->commitEntryEdit(u"Add or Replace", {{u"bench.edited", std::nullopt, u"\"1\""}}, {});
    if (scattered)
      shown.selectEvery(2);
    else
      shown.document->editTable->deselectAll();
    shown.paint();
    const std::size_t selected = shown.document->editTable->selectedRowIndexes().size();
    state.ResumeTiming();
    if (reload) {
      shown.perform("reloadDocument:");
    } else {
      answerNextQuestion("Revert");
      shown.perform("revertDocumentToSaved:");
    }
    state.PauseTiming();
    if (shown.document->isDocumentEdited()) return state.SkipWithError("not read again");
    const std::size_t kept = shown.document->editTable->selectedRowIndexes().size();
    if (scattered && (kept + 200 < selected || kept > selected))
      return state.SkipWithError("the selection was not kept");
    state.ResumeTiming();
  }
  state.counters["selected"] = scattered ? static_cast<double>(kEntries / 2) : 0;
}

void BM_RevertKeepingEveryOtherRow(benchmark::State& state) { timeReadAgain(state, false, true); }
void BM_RevertWithNoRowSelected(benchmark::State& state) { timeReadAgain(state, false, false); }
void BM_ReloadKeepingEveryOtherRow(benchmark::State& state) { timeReadAgain(state, true, true); }
void BM_ReloadWithNoRowSelected(benchmark::State& state) { timeReadAgain(state, true, false); }
BENCHMARK(BM_RevertKeepingEveryOtherRow)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RevertWithNoRowSelected)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReloadKeepingEveryOtherRow)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReloadWithNoRowSelected)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace trellwick::bench
