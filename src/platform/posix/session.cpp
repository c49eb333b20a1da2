#include "platform/session.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix/session.hpp"
#include "platform/posix/terminal_device.hpp"
#include "platform/posix/write_all.hpp"

namespace kestrovan {
namespace {

// What the signal handlers hand back and take again. The run changes it only
// with those signals held off (signals_held), so a handler sees it whole.
struct held_terminal {
  // A stop or an end hands the screen back while it is taken; a continue
  // takes it again, in the foreground, until it is handed back for good.
  bool screen_held = false;
  bool screen_taken = false;
  bool take_again = false;
  int screen_fd = -1;
  char take[64] = {};
  std::size_t take_length = 0;
  char hand_back[64] = {};
  std::size_t hand_back_length = 0;

  bool modes_changed = false;
  int modes_fd = -1;
  termios found{};
  termios changed{};

  // A line of the run's left open on this descriptor (the key wait's
  // prompt), or -1.
  int open_line_fd = -1;

  volatile sig_atomic_t continues = 0;
};
held_terminal held;

extern "C" void end_on_signal(int signal_number);
extern "C" void stop_on_signal(int signal_number);
extern "C" void continue_on_signal(int signal_number);

// The signals whose handlers read `held`, with what was there before.
struct guarded_signal {
  int number;
  void (*handler)(int);
  bool guarded = false;
  struct sigaction previous {};
};
guarded_signal guarded[] = {{SIGTERM, end_on_signal},  {SIGHUP, end_on_signal},  {SIGTSTP, stop_on_signal},
                            {SIGTTIN, stop_on_signal}, {SIGTTOU, stop_on_signal}, {SIGCONT, continue_on_signal}};
// Standard output is a terminal: the session handles stops and ends.
bool output_terminal = false;

sigset_t guarded_set() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (const auto& signal : guarded) sigaddset(&set, signal.number);
  return set;
}

// The run changes `held` only with its signals held off.
class signals_held {
 public:
  signals_held() noexcept {
    const sigset_t set = guarded_set();
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~signals_held() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t previous_;
};

// Whether a shell watches the run's process group, as its parent in another
// group of the same session: only then does a stop signal stop the run; the
// system discards one for a group that no process outside it in the session
// watches (an orphaned group, such as a run that leads its own session).
bool watched_by_a_shell() noexcept {
  const pid_t parent = getppid();
  const pid_t parent_group = getpgid(parent);
  return parent_group >= 0 && parent_group != getpgrp() && getsid(parent) == getsid(0);
}

// The modes are the run's to set only while it has the terminal's
// foreground; a run in the background leaves them to whoever has it now.
// The screen too is the run's to take only in the foreground: continued in
// the background, the run shows nothing until it has the terminal again.
void hand_terminal_back() noexcept {
  if (held.screen_held && held.screen_taken) {
    write_all(held.screen_fd, {held.hand_back, held.hand_back_length});
    held.screen_taken = false;
  }
  if (held.modes_changed && in_foreground(held.modes_fd)) set_modes(held.modes_fd, TCSANOW, held.found);
}

void take_terminal_again() noexcept {
  if (held.screen_held && held.take_again && !held.screen_taken && in_foreground(held.screen_fd)) {
    write_all(held.screen_fd, {held.take, held.take_length});
    held.screen_taken = true;
  }
  if (held.modes_changed && in_foreground(held.modes_fd)) set_modes(held.modes_fd, TCSANOW, held.changed);
}

const guarded_signal& guarded_entry(int signal_number) noexcept {
  for (const auto& signal : guarded)
    if (signal.number == signal_number) return signal;
  return guarded[0];  // not reached
}

// Each handler holds the others off. SIGTTOU held off also lets the writes
// and mode changes of a run in the background through, where the terminal
// would stop it for them (TOSTOP). A stop lets SIGCONT in: its handler runs
// as soon as the run continues.
struct sigaction handling(int signal_number) noexcept {
  struct sigaction action {};
  action.sa_handler = guarded_entry(signal_number).handler;
  action.sa_mask = guarded_set();
  if (action.sa_handler == stop_on_signal) sigdelset(&action.sa_mask, SIGCONT);
  action.sa_flags = SA_RESTART;
  return action;
}

extern "C" void end_on_signal(int signal_number) {
  const int saved_errno = errno;
  hand_terminal_back();
  sigaction(signal_number, &guarded_entry(signal_number).previous, nullptr);
  errno = saved_errno;
  // Blocked until the handler returns, then it ends the program as it would
  // have without the handler.
  raise(signal_number);
}

extern "C" void stop_on_signal(int signal_number) {
  const int saved_errno = errno;
  const sig_atomic_t continues = held.continues;
  // The open line ended first, so that what the shell says of the stop
  // starts a line of its own.
  if (held.open_line_fd >= 0 && in_foreground(held.open_line_fd) && watched_by_a_shell()) {
    write_all(held.open_line_fd, "\r\n");
    held.open_line_fd = -1;
  }
  hand_terminal_back();
  // The stop itself, as the signal would have done without the handler.
  sigaction(signal_number, &guarded_entry(signal_number).previous, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
  const struct sigaction again = handling(signal_number);
  sigaction(signal_number, &again, nullptr);
  // The system discards a stop signal for a process group that no shell
  // watches (an orphaned one): the run goes on, and takes the terminal again
  // itself.
  if (held.continues == continues) take_terminal_again();
  errno = saved_errno;
}

extern "C" void continue_on_signal(int) {
  const int saved_errno = errno;
  // The stop handler that this continue interrupts puts its handler back
  // only once it runs again: a stop signal that came before then would stop
  // the run without the hand-back.
  for (const auto& signal : guarded) {
    if (!signal.guarded || signal.handler != stop_on_signal) continue;
    const struct sigaction again = handling(signal.number);
    sigaction(signal.number, &again, nullptr);
  }
  held.continues = held.continues + 1;
  take_terminal_again();
  errno = saved_errno;
}

// Ignored from the session's start to the exit: a run that has written its
// record must not be ended by an interrupt key on its way out, and a
// disposition dies with the process.
void ignore_signal(int signal_number) noexcept {
  struct sigaction ignoring {};
  ignoring.sa_handler = SIG_IGN;
  sigemptyset(&ignoring.sa_mask);
  sigaction(signal_number, &ignoring, nullptr);
}

}  // namespace

changed_modes::changed_modes(int fd, termios (*change)(termios found)) noexcept : fd_(fd) {
  const signals_held holding;
  // Changing the modes from the background would stop the run.
  if (!in_foreground(fd_) || tcgetattr(fd_, &found_) != 0) return;
  const termios wanted = change(found_);
  if (set_modes(fd_, TCSANOW, wanted) != 0) return;
  held.modes_fd = fd_;
  held.found = found_;
  held.changed = wanted;
  held.modes_changed = true;
  in_force_ = true;
}

void changed_modes::restore(int when) noexcept {
  if (!in_force_) return;
  in_force_ = false;
  const signals_held holding;
  held.modes_changed = false;
  // Continued in the background: the stop put the modes back already.
  if (in_foreground(fd_)) set_modes(fd_, when, found_);
}

terminal_session::terminal_session(int output_fd) noexcept {
  output_terminal = isatty(output_fd) == 1;
  ignore_signal(SIGINT);
  ignore_signal(SIGQUIT);
  if (!output_terminal) return;
  const signals_held holding;
  for (auto& signal : guarded) {
    // A signal ignored when the run started stays ignored.
    if (sigaction(signal.number, nullptr, &signal.previous) != 0 || signal.previous.sa_handler == SIG_IGN) continue;
    const struct sigaction action = handling(signal.number);
    signal.guarded = sigaction(signal.number, &action, nullptr) == 0;
  }
}

terminal_session::~terminal_session() {
  if (output_terminal) {
    const signals_held holding;
    held.screen_held = false;
    held.open_line_fd = -1;
    for (auto& signal : guarded) {
      if (signal.guarded) sigaction(signal.number, &signal.previous, nullptr);
      signal.guarded = false;
    }
  }
}

sigset_t session_signals() noexcept { return guarded_set(); }

int continue_count() noexcept { return held.continues; }

bool output_is_terminal() noexcept { return output_terminal; }

// Until the session ends, a stop or an end still hands the screen back, in
// case the display's own hand-back has not gone out yet: the bytes say the
// same twice.
void screen_handed_back() noexcept {
  const signals_held holding;
  held.take_again = false;
}

void hold_screen(int fd, std::string_view take, std::string_view hand_back) noexcept {
  const signals_held holding;
  held.screen_fd = fd;
  held.take_length = std::min(take.size(), sizeof held.take);
  std::memcpy(held.take, take.data(), held.take_length);
  held.hand_back_length = std::min(hand_back.size(), sizeof held.hand_back);
  std::memcpy(held.hand_back, hand_back.data(), held.hand_back_length);
  held.screen_held = true;
  held.screen_taken = true;
  held.take_again = true;
}

void line_left_open(int fd, std::string_view text) noexcept {
  const signals_held holding;
  if (fd >= 0) write_all(fd, text);
  held.open_line_fd = fd;
}

bool wait_for_foreground(int fd) noexcept {
  if (in_foreground(fd)) return true;
  const int continues = held.continues;
  // As a read of the terminal from the background would: the job stops, and
  // its shell continues it with fg. The system discards the stop for a job
  // that no shell watches, and nobody will give it the terminal.
  kill(0, SIGTTIN);
  return held.continues != continues;
}

}  // namespace kestrovan
