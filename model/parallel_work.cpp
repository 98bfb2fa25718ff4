#include "model/parallel_work.h"

#include <algorithm>
#include <functional>

#include "model/work_crew.h"

namespace trellwick {

namespace {

// More threads than this gain nothing on the passes that use them: they are bound by memory by then.
constexpr std::size_t kMostWorkers = 16;

}  // namespace

std::size_t parallelWorkers() { return std::min(usableCores(), kMostWorkers); }

void runTasks(std::size_t tasks, TaskFunction task) {
  // The crew the reader uses too, its threads kept waiting between runs, so that a run costs a
  // wake-up rather than a thread's start. A run asked for while other work holds it, from another
  // thread or from a task of its own, keeps to its thread.
  const SharedCrew shared(tasks < 2 ? 0 : std::min(parallelWorkers(), tasks) - 1);
  if (WorkCrew* const crew = shared.get(); crew && crew->size() > 1) {
    // Two pointers: the function holds them in place, taking no memory.
    const std::function<void(std::size_t)> each = task;
    crew->run(tasks, each);
    return;
  }
  for (std::size_t i = 0; i < tasks; ++i) task(i);
}

}  // namespace trellwick
