#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace kestrovan {

// What the session (session.cpp) hands back on a stop or an end and takes
// again on a continue, besides the interrupt keys: state of the process, as
// the signal handlers need it, which these functions change with those
// signals held off.

// Whether standard output, as the session found it, is a terminal: only then
// are stops and ends handled.
bool output_is_terminal() noexcept;

// The screen on fd is the run's, taken already: a stop or an end sends
// `hand_back`, and a continue in the foreground `take` (at most 64 bytes
// each), until screen_handed_back; from then on nothing takes it again, but a
// stop or an end still hands it back, until the session ends. A continue in
// the background leaves the screen to whoever has it: the next stop or end
// sends nothing, and the next continue in the foreground takes it. Made
// again, it replaces what was held.
void hold_screen(int fd, std::string_view take, std::string_view hand_back) noexcept;

// The screen is being handed back for good: from now on nothing takes it
// again, though a stop or an end before the display's own hand-back has gone
// out may still hand it back. Called before that hand-back goes out.
void screen_handed_back() noexcept;

// How often the run was continued after a stop so far; each hand-back reset
// the terminal's colours.
int continue_count() noexcept;

// The signals whose handlers hand the terminal back and take it again.
sigset_t session_signals() noexcept;

// Writes `text` to fd, a line of the run's that is left open (fd -1, no
// text: none is): a stop in the foreground ends it first, so that the
// shell's message starts a line of its own. A stop finds the text either not
// written yet or written and its line open, never written with its line
// taken for ended.
void line_left_open(int fd, std::string_view text = {}) noexcept;

// For a run continued in the background: true at once in fd's foreground;
// else the run stops as a read from the background would stop it, and true
// once it has been continued, false when no shell watches it (the stop is
// discarded) and nobody can give it the terminal.
bool wait_for_foreground(int fd) noexcept;

// Terminal modes on fd changed for a while (the cursor query, the key wait):
// `change` makes them from the modes found, and they are set at construction
// when the run is in the terminal's foreground. Meanwhile a stop or an end of
// the run through a signal puts the modes found back, and a continue sets the
// changed ones again. One at a time, within the session.
class changed_modes {
 public:
  changed_modes(int fd, termios (*change)(termios found)) noexcept;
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
