#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "model/key_value_store.h"
#include "model/parallel_work.h"
#include "model/vmx_format.h"
#include "model/work_crew.h"

namespace trellwick {
namespace {

// Every task once, on the calling thread in order where it runs them all.
struct TaskLog {
  explicit TaskLog(std::size_t tasks) : runs(tasks) {}
  void note(std::size_t task) {
    runs[task].fetch_add(1);
    if (std::this_thread::get_id() == caller) calledInOrder.push_back(task);
  }
  bool eachOnce() const {
    for (const std::atomic<int>& run : runs)
      if (run.load() != 1) return false;
    return true;
  }
  std::vector<std::atomic<int>> runs;
  std::thread::id caller = std::this_thread::get_id();
  std::vector<std::size_t> calledInOrder;  // the tasks the calling thread ran, as it ran them
};

std::vector<std::size_t> upTo(std::size_t n) {
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  return all;
}

// Work divided while other work holds the crew, from a task of its own or beside a read that holds it,
// keeps to its thread: every task once, in order, on the thread that asked.
TEST(SharedCrew, WorkThatFindsTheCrewHeldKeepsToItsThread) {
  for (const std::size_t tasks : {0, 1, 2, 7, 100}) {
    TaskLog log(tasks);
    const auto task = [&log](std::size_t i) { log.note(i); };
    runTasks(tasks, task);
    EXPECT_TRUE(log.eachOnce()) << tasks << " tasks, the crew free";
  }
  {
    const SharedCrew held(2);
    ASSERT_NE(held.get(), nullptr);
    EXPECT_EQ(SharedCrew(2).get(), nullptr) << "one holder at a time";
    TaskLog log(50);
    const auto task = [&log](std::size_t i) { log.note(i); };
    runTasks(50, task);
    EXPECT_TRUE(log.eachOnce());
    EXPECT_EQ(log.calledInOrder, upTo(50)) << "the crew held";
  }
  std::atomic<int> nestedRuns{0};
  std::atomic<int> nestedOutOfOrder{0};
  const auto outer = [&](std::size_t) {
    TaskLog log(20);
    const auto inner = [&log](std::size_t i) { log.note(i); };
    runTasks(20, inner);
    nestedRuns += log.eachOnce() ? 1 : 0;
    nestedOutOfOrder += log.calledInOrder == upTo(20) ? 0 : 1;
  };
  runTasks(8, outer);
  EXPECT_EQ(nestedRuns.load(), 8);
  EXPECT_EQ(nestedOutOfOrder.load(), 0) << "a task's own run keeps to the task's thread";
}

// Work started with a bound on the parts begun ahead of the caller: each part done once, none begun
// while the caller is that many parts behind it, even by a caller slower than the helpers; a stop
// while the helpers wait for the caller returns, and the next run is bound by nothing.
TEST(WorkCrew, BeginsNoMorePartsAheadOfTheCallerThanAllowed) {
  WorkCrew crew(4);
  for (const std::size_t ahead : {1, 2, 5}) {
    constexpr std::size_t kParts = 120;
    TaskLog log(kParts);
    std::atomic<std::size_t> reach{0};  // one past the furthest part begun
    const std::function<void(std::size_t)> task = [&](std::size_t i) {
      std::size_t seen = reach.load();
      while (seen < i + 1 && !reach.compare_exchange_weak(seen, i + 1)) {
      }
      log.note(i);
    };
    crew.start(kParts, task, ahead);
    for (std::size_t i = 0; i < kParts; ++i) {
      crew.finish(i);
      if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // helpers run ahead
      EXPECT_LE(reach.load(), i + ahead) << "part " << i << ", " << ahead << " ahead";
    }
    crew.stop();
    EXPECT_TRUE(log.eachOnce()) << ahead << " ahead";
  }
  std::atomic<int> begun{0};
  const std::function<void(std::size_t)> count = [&begun](std::size_t) { ++begun; };
  crew.start(100, count, 1);
  crew.finish(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the helpers wait for the caller
  crew.stop();
  EXPECT_LE(begun.load(), 1) << "none begun past the bound";
  TaskLog log(500);
  crew.run(500, [&log](std::size_t i) { log.note(i); });
  EXPECT_TRUE(log.eachOnce());
}

std::size_t threadsOfProcess() {
  std::size_t threads = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
  return threads;
}

// A read divided on every thread it may take, then a sort and a save that divide their passes, start
// one set of threads between them: no more than the cores the work is spread over.
TEST(SharedCrew, ReadsSortsAndSavesShareOneSetOfThreads) {
  std::string file;
  for (int i = 0; i < 40000; ++i) file += "key" + std::to_string(i * 7919 % 40000) + " = \"value\"\n";
  const ReadDivision before = readDivision();
  readDivision() = {parallelWorkers(), 4096};
  KeyValueStore store;
  EXPECT_EQ(readVMXData(file, store, [](TextView) { return true; }).outcome, VMXReadResult::kRead);
  readDivision() = before;
  const std::string saved = vmxData(store);  // sorts the order, then writes in pieces
  EXPECT_EQ(store.count(), 40000u);
  EXPECT_FALSE(saved.empty());
  std::atomic<std::size_t> done{0};
  const auto task = [&done](std::size_t) { ++done; };
  runTasks(1000, task);
  EXPECT_EQ(done.load(), 1000u);
  EXPECT_LE(threadsOfProcess(), parallelWorkers());
}

}  // namespace
}  // namespace trellwick
