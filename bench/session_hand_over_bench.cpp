// What one process per session costs a start, on the session bus: connecting to it, and the first
// start's taking of the application's name (its object registered, the name asked for, and given up
// again to measure the next). Goal: a few milliseconds at most, small beside the time to a mapped
// window. Run it under a session bus of its own, which the machine's other programs do not load:
//
//   dbus-run-session -- build/bench/bench/session_hand_over_bench

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QString>
#include <string>
#include <vector>

#include "platform/appkit/session_hand_over.h"

namespace {

using trellwick::SessionHandOver;

void BM_ConnectToTheSessionBus(benchmark::State& state) {
  int connection = 0;
  for (auto _ : state) {
    const QString name = QStringLiteral("bench-%1").arg(++connection);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (!bus.isConnected()) {
      state.SkipWithError("no session bus: run it under dbus-run-session");
      break;
    }
    QDBusConnection::disconnectFromBus(name);
  }
}
BENCHMARK(BM_ConnectToTheSessionBus)->Unit(benchmark::kMillisecond);

void BM_TakeTheApplicationsName(benchmark::State& state) {
  if (!QDBusConnection::sessionBus().isConnected()) {
    state.SkipWithError("no session bus: run it under dbus-run-session");
    return;
  }
  for (auto _ : state) {
    SessionHandOver handOver(
        "org.trellwick.TrellwickBench", [](const std::vector<std::string>&) { return true; },
        [] { return true; });
    if (handOver.claim({}) != SessionHandOver::Outcome::kFirst) {
      state.SkipWithError("the name was not taken");
      break;
    }
    handOver.release();
  }
}
BENCHMARK(BM_TakeTheApplicationsName)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
