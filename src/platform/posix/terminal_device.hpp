#pragma once

#include <termios.h>

#include <optional>
#include <string_view>

#include "console/screen.hpp"

namespace kestrovan {

// The terminal as a device: its size, its foreground, the answer to the
// cursor query and its modes. What is drawn on it is the display's concern
// (display.hpp); what is handed back on a stop or an end, the session's
// (session.hpp).

struct terminal_size {
  int width;
  int height;
};

// The size of the terminal on fd; `otherwise` when it cannot be told.
terminal_size find_terminal_size(int fd, terminal_size otherwise = {80, 25}) noexcept;

// What the terminal answered so far to the cursor query: the last cursor
// report, and whether the answer to the device attributes request that
// follows it has come (the end of the answer).
struct cursor_answer {
  std::optional<cursor_position> position;
  bool complete = false;
};
cursor_answer read_cursor_answer(std::string_view answer) noexcept;

// Reads the answer from input_fd until its end, or until the terminal has
// said nothing for half a second.
std::optional<cursor_position> read_cursor_position(int input_fd) noexcept;

// Whether the run has the terminal on fd to itself: false when another
// process group has the terminal's foreground (a run started with &), for
// which reading the keyboard or changing the modes would stop the run, and
// when fd is not the run's controlling terminal at all (a run under setsid),
// whose keys may be the shell's.
bool in_foreground(int fd) noexcept;

// tcsetattr, made again when a signal interrupts it.
int set_modes(int fd, int when, const termios& modes) noexcept;

}  // namespace kestrovan
