#pragma once

#include <termios.h>

#include <chrono>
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

// The modes of the cursor query, made from those found: no echo, no line
// editing, and a read that waits at most a tenth of a second for a byte
// (VMIN 0, VTIME 1), where the terminal cannot be polled.
termios cursor_query_modes(termios found) noexcept;

// How long the cursor query waits, from its question to the end of its
// reading, whatever arrives meanwhile; and at most how long after the cursor
// report for the answer that marks its end, which a terminal may not give.
inline constexpr std::chrono::milliseconds cursor_query_limit{500};
inline constexpr std::chrono::milliseconds end_of_answer_limit{100};

// What the cursor query found: the cursor, when the terminal said where it
// is, and whether keys typed ahead were waiting, so that it was not asked.
struct cursor_query {
  std::optional<cursor_position> position;
  bool typed_ahead = false;
};

// Asks the terminal where its cursor is: a cursor report request and a device
// attributes request to output_fd, whose answer marks the end, then the
// answer read from input_fd (in the cursor query's modes) byte by byte up to
// its end, so that keys typed after it stay unread. No question when input is
// waiting already: those keys were typed ahead for whoever reads next, and
// would come before any answer. It reads for cursor_query_limit at most,
// whatever arrives (keys typed while the question is out are read with the
// answer, and lost), and at most 256 bytes; once the cursor report is in, for
// end_of_answer_limit more at most. Nothing when the terminal says nothing
// in that time, or hangs up; an answer that comes later is left unread.
cursor_query query_cursor_position(int input_fd, int output_fd) noexcept;

// Asks the terminal on output_fd where its cursor is (query_cursor_position),
// from its keyboard side: standard input when it is a terminal, else the
// controlling terminal, with echo and line editing off only meanwhile.
// No position when the terminal does not answer, when keys typed ahead wait
// in its input (they are left for whoever reads next, and no question is
// asked), or when the run is not in the terminal's foreground. It reads the
// keyboard: ask only when the answer matters.
cursor_query ask_cursor_position(int output_fd) noexcept;

// Whether the run has the terminal on fd to itself: false when another
// process group has the terminal's foreground (a run started with &), for
// which reading the keyboard or changing the modes would stop the run, and
// when fd is not the run's controlling terminal at all (a run under setsid),
// whose keys may be the shell's.
bool in_foreground(int fd) noexcept;

// tcsetattr, made again when a signal interrupts it.
int set_modes(int fd, int when, const termios& modes) noexcept;

}  // namespace kestrovan
