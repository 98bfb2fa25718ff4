#pragma once

// A few threads that share the parts of one piece of work with the thread that asks for it: a read of
// a large file finds, decodes and hashes its lines a part at a time on every core the process may run
// on, then files them in order on the asking thread; a sort or a save spreads its passes the same way.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace trellwick {

// The cores this process may run on (its affinity, as `taskset` sets it), at least 1.
std::size_t usableCores();

class WorkCrew {
 public:
  // Up to `helpers` threads beside the caller's; fewer where the system gives no more.
  explicit WorkCrew(std::size_t helpers);
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;
  ~WorkCrew();

  // The threads that take part in run(), the caller's included.
  std::size_t size() const { return active_ + 1; }

  // Between runs: makes helpers until there are `helpers` (fewer where the system gives no more), and
  // has `active` of them take part in the runs from now on.
  void ready(std::size_t helpers, std::size_t active);

  // Calls task(i) once for every i below `count`, on the crew's threads and the caller's, parts taken
  // in increasing order, and returns once all are done. The first exception a task throws is thrown
  // here then; the parts not yet begun by then are left undone.
  void run(std::size_t count, const std::function<void(std::size_t)>& task);

  // run() that returns at once, the helpers taking the parts in increasing order, so that the caller
  // can use each part as it is done (finish) while later ones are still being done. `task` must live
  // until stop() or the next run; a crew of no helpers does each part when it is finished. With
  // `ahead` given, no part is begun while `ahead` parts from the one the caller last finished on are
  // begun already: the helpers wait for the caller rather than fill memory with parts it has yet to
  // use.
  void start(std::size_t count, const std::function<void(std::size_t)>& task, std::size_t ahead = 0);
  // Returns once part `i` of the work started is done, doing it itself when no helper has taken it
  // yet, and later parts that no helper has taken while one does part i (as far ahead as the start
  // allowed); throws what part i threw. The caller is taken to be done with the parts before i.
  void finish(std::size_t i);
  // Leaves the parts not yet taken undone and returns once those taken are done.
  void stop() noexcept;

 private:
  void work(std::size_t index, std::size_t seen);
  // Takes parts until none is left; gives the first exception of those it ran.
  void takeParts();
  void runPart(std::size_t part);
  // Whether the next part may be begun, as far as the bound on the parts begun ahead goes.
  bool nextWithinReach() const { return ahead_ == 0 || next_ < reached_ || next_ - reached_ < ahead_; }

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  std::size_t running_ = 0;     // helpers inside takeParts for the current run
  std::size_t generation_ = 0;  // a new run wakes the helpers once
  std::exception_ptr failure_;
  bool stopping_ = false;
  // For work started: which parts are done, and what each threw.
  std::vector<char> partsDone_;
  std::vector<std::exception_ptr> failures_;
  bool started_ = false;
  std::size_t ahead_ = 0;          // the parts begun ahead of the caller at most, 0 for no bound
  std::size_t reached_ = 0;        // the part the caller last finished on
  std::condition_variable reach_;  // helpers wait here for the caller to move on
  std::size_t active_ = 0;         // the helpers that take part
};

// The process's one crew, made on first use and kept to its end, its threads waiting between runs:
// every piece of work that is divided (a read, a sort, a save) takes it while it runs, so that the
// program never starts more than one set of threads, nor pays for starting them again. One holder at
// a time; work that finds it held (by another thread, or by its own thread, from a part or from the
// events of a question asked half-way) does without.
class SharedCrew {
 public:
  // Takes the crew, readied with `helpers` helpers beside the caller taking part (fewer where the
  // system gives no more threads); none when `helpers` is 0, another holds it, or no memory is left to
  // note a thread in.
  explicit SharedCrew(std::size_t helpers);
  SharedCrew(const SharedCrew&) = delete;
  SharedCrew& operator=(const SharedCrew&) = delete;
  ~SharedCrew();

  WorkCrew* get() const { return crew_; }

 private:
  WorkCrew* crew_ = nullptr;
};

}  // namespace trellwick
