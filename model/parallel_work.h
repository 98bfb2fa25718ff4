#pragma once

// Work spread over the cores this process may run on, for the few passes over a whole store that take
// long enough to pay for it: sorting its order and writing its text.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace trellwick {

// A view of a callable taking a task's number, held by reference: nothing is allocated to pass it.
class TaskFunction {
 public:
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TaskFunction>>>
  TaskFunction(F& f) noexcept  // NOLINT(google-explicit-constructor): a view, as a reference is
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* object, std::size_t task) { (*static_cast<F*>(object))(task); }) {}
  void operator()(std::size_t task) const { call_(object_, task); }

 private:
  void* object_;
  void (*call_)(void*, std::size_t);
};

// The threads runTasks spreads work over, the calling one among them: one for each core the process
// may run on (as its affinity mask says), at least one.
std::size_t parallelWorkers();

// Runs task(i) for every i below `tasks`, each once, on the calling thread and the pool's others,
// each thread taking the next task not yet taken; returns once all are done. Tasks must not throw and
// should not allocate. Where no other thread can be had (one core, another run already going on,
// threads that could not be started) the calling thread runs them all, in order: the outcome must not
// depend on which thread runs which task.
void runTasks(std::size_t tasks, TaskFunction task);

}  // namespace trellwick
