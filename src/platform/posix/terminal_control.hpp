#pragma once

#include <termios.h>

#include <optional>
#include <string_view>

namespace kestrovan {

// The terminal as a device: its size, where its cursor is, its modes, and the
// signals through which it stops and ends the program. What is drawn on it is
// the display's concern (terminal.hpp).

struct terminal_size {
  int width;
  int height;
};

// The size of the terminal on fd; `otherwise` when it cannot be told.
terminal_size find_terminal_size(int fd, terminal_size otherwise = {80, 25}) noexcept;

struct cursor_position {
  int row;
  int column;
  friend bool operator==(const cursor_position&, const cursor_position&) = default;
};

// What the terminal answered so far to the cursor query: the last cursor
// report, and whether the answer to the device attributes request that
// follows it has come (the end of the answer).
struct cursor_answer {
  std::optional<cursor_position> position;
  bool complete = false;
};
cursor_answer read_cursor_answer(std::string_view answer) noexcept;

// Whether the run has the terminal on fd to itself: false when another
// process group has the terminal's foreground (a run started with &), for
// which reading the keyboard or changing the modes would stop the run, and
// when fd is not the run's controlling terminal at all (a run under setsid),
// whose keys may be the shell's.
bool in_foreground(int fd) noexcept;

// Asks the terminal on output_fd where its cursor is: type-ahead discarded,
// then a cursor report request and a device attributes request, whose answer
// marks the end; echo and line editing are off only meanwhile. Nothing when
// the terminal does not answer within about half a second, or when the run
// is not in the terminal's foreground. It reads the keyboard: ask only when
// the answer matters.
std::optional<cursor_position> ask_cursor_position(int output_fd) noexcept;

// Terminal modes on fd changed for a while (the cursor query, the key wait):
// `change` makes them from the modes found, and they are set at construction
// when the run is in the terminal's foreground. Meanwhile a stop or an end of
// the run through a signal puts the modes found back, and a continue sets the
// changed ones again (see terminal_control). One at a time.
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

// The terminal held by the run, from construction to release. The interrupt
// keys (Ctrl-C and Ctrl-\\, SIGINT and SIGQUIT) are ignored: an interrupt key
// pressed during the run does not stop it. With `job_control`, what the run
// has changed of the terminal (the screen it holds, the modes of a
// changed_modes in force) is handed back before a termination signal
// (SIGTERM, SIGHUP) takes its course, and before a stop signal (SIGTSTP,
// SIGTTIN, SIGTTOU) stops the run; on SIGCONT the run takes it again. Without
// it (output redirected: nothing of the terminal is held) those signals are
// left as they were. Modes are set only while the run is in the terminal's
// foreground. One at a time.
class terminal_control {
 public:
  explicit terminal_control(bool job_control = true) noexcept;
  ~terminal_control() { release(); }
  terminal_control(const terminal_control&) = delete;
  terminal_control& operator=(const terminal_control&) = delete;

  // The screen on fd is the run's: a stop or an end sends `give_back`, a
  // continue `take` (at most 64 bytes each).
  void hold_screen(int fd, std::string_view take, std::string_view give_back) noexcept;
  // The screen is handed back for good: from now on a stop leaves it alone.
  void screen_handed_back() noexcept;
  // How often the run was continued after a stop; each hand-back reset the
  // terminal's colours.
  int continues() const noexcept;

  // Everything back as found. Once only.
  void release() noexcept;

 private:
  bool job_control_;
  bool released_ = false;
};

}  // namespace kestrovan
