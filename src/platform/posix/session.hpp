#pragma once

#include <termios.h>

#include <string_view>

#include "platform/session.hpp"

namespace kestrovan {

// What the session hands back on a stop or an end and takes again on a
// continue, besides the interrupt keys (session.cpp).

// Whether standard output, as the session found it, is a terminal: only then
// are stops and ends handled.
bool output_is_terminal(const terminal_session& session) noexcept;

// The screen on fd is the run's, taken already: a stop or an end sends
// `give_back`, and a continue in the foreground `take` (at most 64 bytes
// each), until screen_handed_back; from then on nothing takes it again, but a
// stop or an end still gives it back, until the session ends. A continue in
// the background leaves the screen to whoever has it: the next stop or
// end sends nothing, and the next continue in the foreground takes it. Made
// again, it replaces what was held.
void hold_screen(const terminal_session& session, int fd, std::string_view take, std::string_view give_back) noexcept;

// A line of the run's on fd is left open (fd -1: none is): a stop in the
// foreground ends it first, so that the shell's message starts a line of its
// own.
void line_left_open(const terminal_session& session, int fd) noexcept;

// For a run continued in the background: true at once in fd's foreground;
// else the run stops as a read from the background would stop it, and true
// once it has been continued, false when no shell watches it (the stop is
// discarded) and nobody can give it the terminal.
bool wait_for_foreground(const terminal_session& session, int fd) noexcept;

// Waits until fd has input, or until the run is continued after a stop:
// true for input (or a failure that a read of fd meets), false once the
// session's count of continues is no longer `continues` (as read before),
// also for a continue that came just before the wait.
bool input_before_continue(const terminal_session& session, int fd, int continues) noexcept;

// Terminal modes on fd changed for a while (the cursor query, the key wait):
// `change` makes them from the modes found, and they are set at construction
// when the run is in the terminal's foreground. Meanwhile a stop or an end of
// the run through a signal puts the modes found back, and a continue sets the
// changed ones again. One at a time, within the session.
class changed_modes {
 public:
  changed_modes(const terminal_session& session, int fd, termios (*change)(termios found)) noexcept;
  ~changed_modes() { restore(TCSANOW); }
  changed_modes(const changed_modes&) = delete;
  changed_modes& operator=(const changed_modes&) = delete;

  // The changed modes were set.
  bool in_force() const noexcept { return in_force_; }
  // The modes found back, `when` as for tcsetattr (TCSAFLUSH also drops the
  // input not read yet). Once only.
  void restore(int when) noexcept;

 private:
  int fd_;
  termios found_{};
  bool in_force_ = false;
};

}  // namespace kestrovan
