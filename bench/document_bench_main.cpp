// The main of the benchmarks that open documents: an offscreen QApplication (unless the environment
// names a platform), the VMXEditor class for the resources, then the benchmarks named on the command
// line.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "document/vmx_editor.h"
#include "platform/appkit/document_controller.h"
#include "platform/appkit/resource_classes.h"
#include "resources/compiled_nibs.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  trellwick::setResourceClasses(
      {.delegates = {}, .documents = {{"VMXEditor", trellwick::makeInstance<trellwick::VMXEditor>}}});
  trellwick::setCompiledNibs(trellwick::compiledNibs());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  trellwick::DocumentController::releaseSharedDocumentController();
  return 0;
}
