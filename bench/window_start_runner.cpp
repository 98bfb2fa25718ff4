// Times programs from exec to their first window mapped on an X display, in interleaved rounds, and
// prints each time, the median of each program and the medians' ratio to the first program's. A
// measuring tool, not a test: it judges nothing.
//
//   window_start_runner [--rounds N] NAME=COMMAND [NAME=COMMAND ...]
//
// COMMAND is split at spaces. The first program is the floor the others are compared with (the
// minimal window, bench/minimal_window). With DISPLAY unset the runner starts its own Xvfb, with no
// window manager: a program's top-level window is then a child of the root window, and its MapNotify
// there is the moment it is mapped. Each program runs alone: once its window is mapped it is killed
// (SIGKILL: nothing of its own shutdown is timed or written), and the next starts 0.2 s later. The
// order of the programs turns with each round, so that neither always runs first.
//
// Every program runs in the runner's environment. Started as it is, without a session bus, a Qt
// program's first question to the bus (the editor's menu bar asks whether a global menu bar is there)
// tries to launch one and fails; a desktop has a bus, and the runner started under dbus-run-session
// (`dbus-run-session -- window_start_runner ...`) times the starts as there, the editor's hand-over
// to a running process included. Measure both.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<double> times;  // ms
};

pid_t startXvfb(std::string& display) {
  for (int number = 90; number < 120; ++number) {
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    if (::access(lock.c_str(), F_OK) == 0) continue;
    display = ":" + std::to_string(number);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
               static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    return pid;
  }
  return -1;
}

xcb_connection_t* connect(const std::string& display) {
  for (int tries = 0; tries < 100; ++tries) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (!xcb_connection_has_error(connection)) return connection;
    xcb_disconnect(connection);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

// Waits for a window to be mapped as a child of the root window: true when one was within `timeout`.
bool waitForMap(xcb_connection_t* connection, std::chrono::milliseconds timeout) {
  const Clock::time_point end = Clock::now() + timeout;
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
      std::free(event);
      if (mapped) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    ::poll(&descriptor, 1, static_cast<int>(left));
  }
}

// One start of `program`: ms from exec to its window mapped, or a negative number when it was not.
double timeStart(xcb_connection_t* connection, const Program& program) {
  std::vector<char*> argv;
  for (const std::string& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);  // stale ones
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execvp(argv[0], argv.data());
    std::_Exit(127);
  }
  const bool mapped = waitForMap(connection, std::chrono::seconds(20));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return mapped ? ms : -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 10;
  std::vector<Program> programs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      continue;
    }
    const char* equals = std::strchr(argv[i], '=');
    if (!equals) {
      std::fprintf(stderr, "usage: window_start_runner [--rounds N] NAME=COMMAND [NAME=COMMAND ...]\n");
      return 2;
    }
    Program program{std::string(argv[i], static_cast<std::size_t>(equals - argv[i])), {}, {}};
    std::istringstream words(equals + 1);
    for (std::string word; words >> word;) program.arguments.push_back(word);
    programs.push_back(std::move(program));
  }
  if (programs.empty()) return 2;

  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  pid_t xvfb = -1;
  if (display.empty()) {
    xvfb = startXvfb(display);
    ::setenv("DISPLAY", display.c_str(), 1);
  }
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  xcb_connection_t* connection = connect(display);
  if (!connection) {
    std::fprintf(stderr, "no X display at %s\n", display.c_str());
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);

  // One start of each first, untimed: the disk cache holds their files from then on.
  for (const Program& program : programs) timeStart(connection, program);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < programs.size(); ++k) {
      Program& program = programs[(k + static_cast<std::size_t>(round)) % programs.size()];
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const double ms = timeStart(connection, program);
      if (ms < 0) {
        std::fprintf(stderr, "%s: no window mapped within 20 s\n", program.name.c_str());
        continue;
      }
      program.times.push_back(ms);
    }
  }
  const double floor = median(programs.front().times);
  for (const Program& program : programs) {
    std::printf("%-12s median %7.1f ms  ratio %.2f  (", program.name.c_str(), median(program.times),
                floor > 0 ? median(program.times) / floor : 0.0);
    for (double ms : program.times) std::printf(" %.0f", ms);
    std::printf(" )\n");
  }
  xcb_disconnect(connection);
  if (xvfb > 0) {
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
  }
  return 0;
}
