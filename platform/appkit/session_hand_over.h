#pragma once

// One process per desktop session. The first start of the application takes the application id as
// its name on the session bus; a later start finds the name taken and hands its files to the process
// that holds it, which opens them, and the later start ends. Without a session bus, or when the running
// process does not answer within a second, a start opens its own windows as if it were the first.
//
// The running process answers org.freedesktop.Application, the interface by which the desktop asks an
// application to open files (Open, of file: URIs) or to show itself (Activate, for a start without
// files), at the object path that the id spells (/org/trellwick/Trellwick); of its actions
// (ActivateAction), "quit" is Quit, as a desktop's dock offers it. Beside it, the read-only
// properties of org.trellwick.Trellwick.Windows tell what the process shows: the titles of its
// windows, its layout direction and its widget style, for scripts and for the end-to-end tests.
//
// The session bus is the user's own; a call from a connection of another user is refused all the same.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trellwick {

class SessionHandOver {
 public:
  // Told the files that a later start handed over: absolute paths, in the order given; none for a
  // start without files. Called on the event loop's thread while the call is answered, so it should
  // only take note of the files and open them later; false refuses them (the application is ending),
  // and the later start then opens them itself.
  using Receiver = std::function<bool(const std::vector<std::string>& files)>;
  // Told to quit, on the event loop's thread; the same as for Receiver goes.
  using QuitReceiver = std::function<bool()>;

  enum class Outcome {
    kFirst,       // this process holds the name and takes the files of later starts
    kHandedOver,  // the running process took the files: this one has nothing more to do
    kAlone,       // no session bus, or no answer in time: this process opens its own windows
  };

  // `applicationId` is a D-Bus name, such as "org.trellwick.Trellwick". The QApplication exists.
  SessionHandOver(std::string applicationId, Receiver receiver, QuitReceiver quit);
  ~SessionHandOver();  // gives up the name
  SessionHandOver(const SessionHandOver&) = delete;
  SessionHandOver& operator=(const SessionHandOver&) = delete;

  // Takes the name, or else hands `files` (paths as given; a relative one is made absolute against the
  // working folder, which the running process does not share) to the process that holds it. Of two
  // starts at once, one takes the name and the other hands over to it.
  Outcome claim(const std::vector<std::string>& files);

  // claim, in two halves, so that its round trips to the bus overlap the start's other work: begin
  // does it on a thread of its own, outcome waits for its answer (and is the answer from then on). What
  // the running process is told of, and when, is as for claim. Calls of a later start that arrive
  // meanwhile are answered on the event loop's thread, once it runs, as ever.
  void beginClaim(const std::vector<std::string>& files);
  Outcome outcome();

  // Gives up the name, so that a later start does not hand its files to a process that is ending.
  void release();

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace trellwick
