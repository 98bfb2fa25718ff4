#include "model/work_crew.h"

#include <sched.h>

#include <algorithm>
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

WorkCrew::WorkCrew(std::size_t helpers) { ready(helpers, helpers); }

void WorkCrew::ready(std::size_t helpers, std::size_t active) {
  while (helpers_.size() < helpers) {
    const std::size_t index = helpers_.size();
    try {
      helpers_.emplace_back([this, index, seen = generation_] { work(index, seen); });
    } catch (const std::system_error&) {
      break;  // the threads made so far do the work
    }
  }
  const std::lock_guard lock(mutex_);
  active_ = std::min(active, helpers_.size());
}

WorkCrew::~WorkCrew() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  reach_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void WorkCrew::takeParts() {
  for (;;) {
    std::size_t part = 0;
    {
      std::unique_lock lock(mutex_);
      reach_.wait(lock, [&] { return next_ >= count_ || failure_ || stopping_ || nextWithinReach(); });
      if (next_ >= count_ || failure_ || stopping_) return;
      part = next_++;
    }
    runPart(part);
  }
}

void WorkCrew::runPart(std::size_t part) {
  std::exception_ptr failed;
  try {
    (*task_)(part);
  } catch (...) {
    failed = std::current_exception();
  }
  bool started = false;
  {
    const std::lock_guard lock(mutex_);
    started = started_;
    if (started) {
      partsDone_[part] = 1;
      failures_[part] = failed;
    } else if (failed && !failure_) {
      failure_ = failed;
    }
  }
  if (started) done_.notify_all();
}

void WorkCrew::start(std::size_t count, const std::function<void(std::size_t)>& task, std::size_t ahead) {
  // Made before the helpers are woken: a part done is noted without taking memory.
  std::vector<char> done(count, 0);
  std::vector<std::exception_ptr> failures(count);
  {
    const std::lock_guard lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    failure_ = nullptr;
    started_ = true;
    ahead_ = ahead;
    reached_ = 0;
    partsDone_ = std::move(done);
    failures_ = std::move(failures);
    ++generation_;
  }
  if (!helpers_.empty()) wake_.notify_all();
}

void WorkCrew::finish(std::size_t i) {
  std::size_t freed = 0;  // the parts that may be begun now and could not before
  {
    const std::lock_guard lock(mutex_);
    if (i > reached_) {
      if (ahead_ != 0) freed = i - reached_;
      reached_ = i;
    }
  }
  // The caller moves on a part at a time: one waiting helper is enough to take the part it frees.
  if (freed == 1)
    reach_.notify_one();
  else if (freed > 1)
    reach_.notify_all();
  for (;;) {
    std::size_t part = 0;
    {
      std::unique_lock lock(mutex_);
      if (partsDone_[i]) {
        if (failures_[i]) std::rethrow_exception(failures_[i]);
        return;
      }
      if (next_ > i && (next_ >= count_ || !nextWithinReach())) {
        // A helper does it, and no part is left to do meanwhile: waited for.
        done_.wait(lock, [&] { return partsDone_[i] != 0; });
        continue;
      }
      part = next_++;  // part i itself, or a later one while a helper does part i
    }
    runPart(part);
  }
}

void WorkCrew::stop() noexcept {
  std::unique_lock lock(mutex_);
  if (!started_) return;
  count_ = std::min(count_, next_);  // no part is taken any more
  reach_.notify_all();               // nor waited for
  done_.wait(lock, [&] { return running_ == 0; });
  started_ = false;
  ahead_ = 0;
  task_ = nullptr;
  count_ = 0;
}

void WorkCrew::work(std::size_t index, std::size_t seen) {
  // `seen` is the run before the helper was made, between runs: it takes part from the next one on.
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && index < active_); });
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
    ahead_ = 0;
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

namespace {

// Whether the crew is held. A flag rather than a lock: the thread that holds it may ask for it again
// (a read waiting on a question, whose alert runs events, when the same thread begins another read).
std::atomic<bool> sharedCrewHeld{false};

}  // namespace

SharedCrew::SharedCrew(std::size_t helpers) {
  if (helpers == 0) return;
  // Never ended: its threads wait to the process's end, so that no exit waits on a part still running.
  static WorkCrew* const crew = new WorkCrew(0);
  if (sharedCrewHeld.exchange(true, std::memory_order_acquire)) return;
  try {
    crew->ready(helpers, helpers);
  } catch (...) {
    // No memory to note another thread in: the work keeps to its thread, as without the crew.
    sharedCrewHeld.store(false, std::memory_order_release);
    return;
  }
  crew_ = crew;
}

SharedCrew::~SharedCrew() {
  if (crew_) sharedCrewHeld.store(false, std::memory_order_release);
}

}  // namespace trellwick
