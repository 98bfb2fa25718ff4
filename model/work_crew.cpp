#include "model/work_crew.h"

#include <sched.h>

#include <system_error>

namespace trellwick {

std::size_t usableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
    const int count = CPU_COUNT(&cores);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const unsigned known = std::thread::hardware_concurrency();
  return known > 0 ? known : 1;
}

WorkCrew::WorkCrew(std::size_t helpers) {
  helpers_.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      helpers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // the threads made so far do the work
    }
  }
}

WorkCrew::~WorkCrew() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void WorkCrew::takeParts() {
  for (;;) {
    std::size_t part = 0;
    {
      const std::lock_guard lock(mutex_);
      if (next_ >= count_ || failure_) return;
      part = next_++;
    }
    try {
      (*task_)(part);
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }
}

void WorkCrew::work() {
  std::size_t seen = 0;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      ++running_;
    }
    takeParts();
    {
      const std::lock_guard lock(mutex_);
      --running_;
    }
    done_.notify_all();
  }
}

void WorkCrew::run(std::size_t count, const std::function<void(std::size_t)>& task) {
  {
    const std::lock_guard lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    failure_ = nullptr;
    ++generation_;
  }
  if (!helpers_.empty() && count > 1) wake_.notify_all();
  takeParts();
  std::exception_ptr failure;
  {
    std::unique_lock lock(mutex_);
    // Every part is taken by now; the helpers still in one finish it.
    done_.wait(lock, [&] { return running_ == 0; });
    failure = failure_;
    task_ = nullptr;
    count_ = 0;
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace trellwick
