#include "model/parallel_work.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace trellwick {

namespace {

// More threads than this gain nothing on the passes that use them: they are bound by memory by then.
constexpr std::size_t kMostWorkers = 16;

std::size_t coresOfProcess() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return std::max(1, CPU_COUNT(&cores));
}

// Threads started on first use and kept until the program ends, waiting between runs, so that a run
// costs a wake-up rather than a thread's start.
class Pool {
 public:
  Pool() {
    const std::size_t others = std::min(coresOfProcess(), kMostWorkers) - 1;
    try {
      threads_.reserve(others);
      for (std::size_t i = 0; i < others; ++i) threads_.emplace_back([this] { work(); });
    } catch (...) {
      // As many threads as could be started; none at worst, and the calling thread does all the work.
    }
  }

  ~Pool() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  std::size_t workers() const { return threads_.size() + 1; }

  void run(std::size_t tasks, TaskFunction task) {
    // A run asked for while another goes on, from another thread or from a task of its own, keeps
    // to its thread.
    if (threads_.empty() || tasks < 2 || running_.exchange(true, std::memory_order_acquire)) {
      for (std::size_t i = 0; i < tasks; ++i) task(i);
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      task_ = &task;
      tasks_ = tasks;
      next_.store(0, std::memory_order_relaxed);
      away_ = threads_.size();
      ++round_;
    }
    wake_.notify_all();
    takeTasks(task, tasks);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return away_ == 0; });
    task_ = nullptr;
    running_.store(false, std::memory_order_release);
  }

 private:
  void takeTasks(TaskFunction task, std::size_t tasks) {
    for (std::size_t i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < tasks;) task(i);
  }

  void work() {
    std::size_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      const TaskFunction task = *task_;
      const std::size_t tasks = tasks_;
      lock.unlock();
      takeTasks(task, tasks);
      lock.lock();
      if (--away_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::atomic<bool> running_{false};  // set for the whole of a run: one run at a time
  std::mutex mutex_;                  // guards what follows but next_
  std::condition_variable wake_;
  std::condition_variable done_;
  const TaskFunction* task_ = nullptr;
  std::size_t tasks_ = 0;
  std::atomic<std::size_t> next_{0};
  std::size_t away_ = 0;  // threads of the pool not yet back from the round
  std::size_t round_ = 0;
  bool stopping_ = false;
};

Pool& pool() {
  static Pool threads;
  return threads;
}

}  // namespace

std::size_t parallelWorkers() { return pool().workers(); }

void runTasks(std::size_t tasks, TaskFunction task) { pool().run(tasks, task); }

}  // namespace trellwick
