// A 1,000,000-entry vmx file in the real editor (offscreen): opening it through the document controller
// and showing its window, saving it, the peak memory of both (each in a fresh process, from the
// kernel's resident-set high-water mark), and the rows that scrolling the table from top to bottom asks
// of the data source. Goals: open under 3 s, save under 1 s, peak under 10 times the file size, and
// only rows on screen asked. And typing into the filter field over the same file: each key press
// filters the million entries again and redraws the table. Goal: under 0.1 s a key.
//
//   scale_bench                          runs the benchmarks
//   scale_bench --peak open|save FILE    (internal) one measurement; prints "peak_kB N"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/application_classes.h"
#include "bench/vmx_generator.h"
#include "document/vmx_editor.h"
#include "platform/appkit/application.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/window.h"
#include "platform/appkit/window_controller.h"
#include "resources/compiled_nibs.h"
#include "tests/support/counting_data_source.h"

namespace trellwick::bench {
namespace {

constexpr std::size_t kEntries = 1000000;

// The application as the executable sets it up: its description, main menu and document type.
Application& application() {
  static Application* made = [] {
    setResourceClasses(applicationClasses());
    setCompiledNibs(compiledNibs());
    auto* app = new Application;
    Error error;
    if (!app->loadDescription(":/resources/Application.json", &error)) {
      std::fprintf(stderr, "%s\n", error.description.c_str());
      std::exit(1);
    }
    DocumentController::sharedDocumentController().setDocumentTypes(app->description().documentTypes);
    return app;
  }();
  return *made;
}

struct LargeFile {
  QTemporaryDir folder;
  std::string path;
  std::size_t size = 0;
};

const LargeFile& largeFile() {
  static LargeFile* file = [] {
    auto* made = new LargeFile;
    made->path = made->folder.filePath("large.vmx").toStdString();
    const std::string text = generateVMX(kEntries);
    QFile out(QString::fromStdString(made->path));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
      std::fprintf(stderr, "cannot write %s\n", made->path.c_str());
      std::exit(1);
    }
    made->size = text.size();
    return made;
  }();
  return *file;
}

// Opens the file and shows its window with the table drawn; null when it did not open.
VMXEditor* openAndShow(const std::string& path) {
  application();
  auto* document = dynamic_cast<VMXEditor*>(
      DocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path));
  if (!document) return nullptr;
  Window* window = document->windowController()->window();
  window->repaint();
  QApplication::processEvents();
  return document;
}

void closeDocument(VMXEditor* document) {
  document->close();
  QApplication::processEvents();  // frees the closed document
}

void BM_OpenAndShowWindow(benchmark::State& state) {
  const LargeFile& file = largeFile();
  application();
  for (auto _ : state) {
    VMXEditor* document = openAndShow(file.path);
    if (!document || document->editTable->numberOfRows() != static_cast<int>(kEntries)) {
      state.SkipWithError("the file did not open with every entry");
      return;
    }
    state.PauseTiming();
    closeDocument(document);
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(kEntries);
  state.counters["file_MB"] = static_cast<double>(file.size) / 1e6;
}
BENCHMARK(BM_OpenAndShowWindow)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Save(benchmark::State& state) {
  const LargeFile& file = largeFile();
  VMXEditor* document = openAndShow(file.path);
  if (!document) {
    state.SkipWithError("the file did not open");
    return;
  }
  for (auto _ : state) {
    if (!document->saveDocument()) {
      state.SkipWithError("the save failed");
      break;
    }
  }
  state.counters["saved_MB"] = static_cast<double>(QFile(QString::fromStdString(file.path)).size()) / 1e6;
  closeDocument(document);
}
BENCHMARK(BM_Save)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file with a second name, so that it is saved in place: its old bytes read and written to
// a synced copy first, then the file written and synced.
void BM_SaveInPlace(benchmark::State& state) {
  const LargeFile& file = largeFile();
  const std::string otherName = file.path + ".other-name";
  if (::link(file.path.c_str(), otherName.c_str()) != 0) return state.SkipWithError("cannot link the file");
  VMXEditor* document = openAndShow(file.path);
  if (document) {
    for (auto _ : state) {
      if (!document->saveDocument()) {
        state.SkipWithError("the save failed");
        break;
      }
    }
    closeDocument(document);
  } else {
    state.SkipWithError("the file did not open");
  }
  ::unlink(otherName.c_str());
}
BENCHMARK(BM_SaveInPlace)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// One edit of the 1,000,000 entries through the window's controls, as the user makes it, until the
// table shows it: an added entry (range 0), a replaced value (1), a deleted row (2), a preset changed
// and the entries tab shown again (3). Each is undone through Undo, unmeasured, before the next.
void BM_EditInWindow(benchmark::State& state) {
  const LargeFile& file = largeFile();
  VMXEditor* document = openAndShow(file.path);
  if (!document) return state.SkipWithError("the file did not open");
  Window* window = document->windowController()->window();
  const auto show = [&] {
    window->repaint();
    QApplication::processEvents();
  };
  const KeyValueStore& store = document->vmxKeyValues();
  const EntryIndex middle = static_cast<EntryIndex>(kEntries / 2);
  const Text present(*store.ithKey(middle));
  const Text added = u"ethernet5000.noteAdded";
  int presetItem = 0;
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        document->editNewKey->setStringValue(added);
        document->editNewValue->setStringValue(u"\"TRUE\"");
        document->editAddNewLine(nullptr);
        show();
        state.PauseTiming();
        document->undo(nullptr);
        state.ResumeTiming();
        break;
      case 1:
        document->editNewKey->setStringValue(present);
        document->editNewValue->setStringValue(u"\"replaced\"");
        document->editAddNewLine(nullptr);
        show();
        state.PauseTiming();
        document->undo(nullptr);
        state.ResumeTiming();
        break;
      case 2:
        state.PauseTiming();
        document->editTable->selectRowIndexes(indexSetWithIndex(middle), false);
        state.ResumeTiming();
        document->editDeleteSelectedLine(nullptr);
        show();
        state.PauseTiming();
        document->undo(nullptr);
        state.ResumeTiming();
        break;
      default:
        presetItem = 1 - presetItem;
        document->presetPopUps[0]->selectItemAtIndex(presetItem);
        document->preconfigChangeSettings(nullptr);
        document->tabViewDidSelectTabViewItem(*document->tabView, 0);
        show();
        break;
    }
  }
  if (store.count() != kEntries + (state.range(0) == 3 ? 1 : 0) && store.count() != kEntries)
    state.SkipWithError("the edits were not undone");
  closeDocument(document);
}
BENCHMARK(BM_EditInWindow)->DenseRange(0, 3)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resident-set high-water mark of this process, in kB.
long peakResidentKB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Runs this program in a fresh process for one measurement; its peak in kB, or -1.
long peakOfFreshProcess(const char* what, const std::string& path) {
  QProcess child;
  child.start("/proc/self/exe", {"--peak", what, QString::fromStdString(path)});
  if (!child.waitForFinished(300000) || child.exitCode() != 0) return -1;
  const QString output = QString::fromLatin1(child.readAllStandardOutput());
  const qsizetype at = output.indexOf("peak_kB ");
  return at < 0 ? -1 : output.mid(at + 8).trimmed().toLong();
}

void peakMemory(benchmark::State& state, const char* what) {
  const LargeFile& file = largeFile();
  // The same program with a one-entry file: what Qt and the window take whatever the file.
  QTemporaryDir folder;
  const std::string small = folder.filePath("small.vmx").toStdString();
  {
    QFile out(QString::fromStdString(small));
    if (!out.open(QIODevice::WriteOnly)) return state.SkipWithError("cannot write the small file");
    out.write("memsize = \"8192\"\n");
  }
  long peak = 0;
  long base = 0;
  for (auto _ : state) {
    peak = peakOfFreshProcess(what, file.path);
    base = peakOfFreshProcess(what, small);
  }
  if (peak < 0 || base < 0) return state.SkipWithError("the measuring process failed");
  const double fileMB = static_cast<double>(file.size) / 1e6;
  state.counters["file_MB"] = fileMB;
  state.counters["peak_RSS_MB"] = static_cast<double>(peak) * 1024 / 1e6;
  state.counters["peak_x_file"] = static_cast<double>(peak) * 1024 / static_cast<double>(file.size);
  state.counters["one_entry_peak_RSS_MB"] = static_cast<double>(base) * 1024 / 1e6;
  state.counters["peak_above_one_entry_x_file"] =
      static_cast<double>(peak - base) * 1024 / static_cast<double>(file.size);
}
void BM_PeakMemoryOpen(benchmark::State& state) { peakMemory(state, "open"); }
void BM_PeakMemoryOpenAndSave(benchmark::State& state) { peakMemory(state, "save"); }
BENCHMARK(BM_PeakMemoryOpen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeakMemoryOpenAndSave)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Page by page from the top to the bottom, as clicks in the scroll bar below its handle do. Counts,
// for each step, the rows asked of the data source against the rows on screen.
void BM_ScrollTopToBottom(benchmark::State& state) {
  const LargeFile& file = largeFile();
  VMXEditor* document = openAndShow(file.path);
  if (!document) return state.SkipWithError("the file did not open");
  testing::CountingDataSource counter(*document);
  document->editTable->setDataSource(&counter);
  document->editTable->reloadData();
  QTableView* table = document->editTable->tableView();
  QScrollBar* bar = table->verticalScrollBar();
  QWidget* viewport = table->viewport();
  long steps = 0;
  long offScreen = 0;
  std::size_t mostAsked = 0;
  std::size_t mostOnScreen = 0;
  std::size_t asked = 0;
  for (auto _ : state) {
    bar->setValue(0);
    while (true) {
      counter.rows.clear();
      viewport->repaint();
      const int top = table->rowAt(0);
      int bottom = table->rowAt(viewport->height() - 1);
      if (bottom < 0) bottom = static_cast<int>(kEntries) - 1;
      for (int row : counter.rows)
        if (row < top || row > bottom) ++offScreen;
      mostAsked = std::max(mostAsked, counter.rows.size());
      mostOnScreen = std::max(mostOnScreen, static_cast<std::size_t>(bottom - top + 1));
      asked += counter.rows.size();
      if (bar->value() == bar->maximum()) break;
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      ++steps;
    }
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["rows_asked"] = static_cast<double>(asked);
  state.counters["most_rows_asked_in_a_step"] = static_cast<double>(mostAsked);
  state.counters["most_rows_on_screen"] = static_cast<double>(mostOnScreen);
  state.counters["rows_asked_off_screen"] = static_cast<double>(offScreen);
  document->editTable->setDataSource(&document->entryTable());
  closeDocument(document);
}
BENCHMARK(BM_ScrollTopToBottom)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One key press into the filter field, from a filter that holds `before`.
struct FilterKey {
  const char* label;
  const char* before;
  Qt::Key key;
  const char* text;
};
constexpr FilterKey kFilterKeys[] = {
    {"first letter, nearly every entry matches", "", Qt::Key_E, "e"},
    {"first letter, no entry matches", "", Qt::Key_Q, "q"},
    {"one letter more, a few entries match", "generatedaddres", Qt::Key_S, "s"},
    {"one letter more, no entry matches", "generatedaddress", Qt::Key_Q, "q"},
    {"Escape, every entry again", "generatedaddress", Qt::Key_Escape, ""},
};

void BM_FilterKeyPress(benchmark::State& state) {
  const FilterKey& press = kFilterKeys[state.range(0)];
  const LargeFile& file = largeFile();
  VMXEditor* document = openAndShow(file.path);
  if (!document) return state.SkipWithError("the file did not open");
  Window* window = document->windowController()->window();
  auto* field = window->findChild<QLineEdit*>("entryFilter");
  if (!field) return state.SkipWithError("the window has no filter field");
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    field->setText(QString::fromLatin1(press.before));
    document->entryFilter->sendAction();
    window->repaint();
    QApplication::processEvents();
    state.ResumeTiming();

    QKeyEvent down(QEvent::KeyPress, press.key, Qt::NoModifier, QString::fromLatin1(press.text));
    QKeyEvent up(QEvent::KeyRelease, press.key, Qt::NoModifier, QString::fromLatin1(press.text));
    QApplication::sendEvent(field, &down);
    QApplication::sendEvent(field, &up);
    window->repaint();
    QApplication::processEvents();
    rows = document->editTable->numberOfRows();
  }
  state.SetLabel(press.label);
  state.counters["entries"] = static_cast<double>(kEntries);
  state.counters["rows_shown"] = rows;
  closeDocument(document);
}
BENCHMARK(BM_FilterKeyPress)
    ->DenseRange(0, std::size(kFilterKeys) - 1)
    ->Iterations(3)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One measurement in this fresh process: open and show, then for "save" also save.
int measurePeak(const std::string& what, const std::string& path) {
  VMXEditor* document = openAndShow(path);
  if (!document) return 1;
  if (what == "save" && !document->saveDocument()) return 1;
  std::printf("peak_kB %ld\n", peakResidentKB());
  return 0;
}

}  // namespace
}  // namespace trellwick::bench

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qtApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  int status = 0;
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
    status = trellwick::bench::measurePeak(argv[2], argv[3]);
  } else {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  trellwick::DocumentController::releaseSharedDocumentController();
  return status;
}
