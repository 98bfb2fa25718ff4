#include "model/parallel_work.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "model/work_crew.h"

namespace trellwick {

namespace {

// More threads than this gain nothing on the passes that use them: they are bound by memory by then.
constexpr std::size_t kMostWorkers = 16;

// Threads started on first use and kept until the program ends, waiting between runs, so that a run
// costs a wake-up rather than a thread's start.
class Pool {
 public:
  Pool() {
    const std::size_t others = std::min(usableCores(), kMostWorkers) - 1;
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
    Job job{task, tasks};
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      ++round_;
    }
    wake_.notify_all();
    const std::size_t done = takeTasks(job);
    {
      // Only the threads that joined the run are waited for: one the system has not woken yet finds
      // no run when it wakes, and waits for the next.
      std::unique_lock<std::mutex> lock(mutex_);
      job.finished += done;
      done_.wait(lock, [&job] { return job.finished == job.tasks && job.joined == 0; });
      job_ = nullptr;
    }
    running_.store(false, std::memory_order_release);
  }

 private:
  // One run: its tasks, the next not yet taken, and under mutex_ those finished and the pool's threads
  // taking part.
  struct Job {
    TaskFunction task;
    std::size_t tasks;
    std::atomic<std::size_t> next{0};
    std::size_t finished = 0;
    std::size_t joined = 0;
  };

  // Runs tasks of `job` until none is left to take; gives how many it ran.
  static std::size_t takeTasks(Job& job) {
    std::size_t ran = 0;
    for (std::size_t i; (i = job.next.fetch_add(1, std::memory_order_relaxed)) < job.tasks; ++ran)
      job.task(i);
    return ran;
  }

  void work() {
    std::size_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || (job_ && round_ != seen); });
      if (stopping_) return;
      seen = round_;
      Job& job = *job_;
      ++job.joined;
      lock.unlock();
      const std::size_t ran = takeTasks(job);
      lock.lock();
      job.finished += ran;
      --job.joined;
      if (job.finished == job.tasks && job.joined == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::atomic<bool> running_{false};  // set for the whole of a run: one run at a time
  std::mutex mutex_;                  // guards what follows
  std::condition_variable wake_;
  std::condition_variable done_;
  Job* job_ = nullptr;  // the run going on, if any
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
