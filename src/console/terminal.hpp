#pragma once

#include <termios.h>

#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.hpp"

namespace kestrovan {

// How colour numbers reach the terminal: the 16 ANSI colours (SGR 30-37 and
// 90-97), or the exact VGA text palette where the terminal takes 24-bit colour.
enum class colour_depth { ansi, true_colour };

// From the environment: 24-bit colour where COLORTERM announces it.
colour_depth colour_depth_of_environment() noexcept;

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

// The control sequence that gives `colour` to what follows (always with an
// explicit background).
void append_attribute(std::string& out, attribute colour, colour_depth depth);

// The screen realised on a terminal with ECMA-48 / xterm control sequences.
// Everything goes into one buffer that flush() writes in one piece, so each
// console operation reaches the terminal as one write. The terminal's own
// cursor is followed, and placed only where it is not already.
class terminal final : public screen_display {
 public:
  // Starts with the cursor hidden and the scroll region set to the text window
  // (rows 1 to H - 1); the cursor stays at (cursor_row, cursor_column).
  terminal(int fd, terminal_size size, cursor_position cursor, colour_depth depth);
  ~terminal() override { hand_back(); }
  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;

  void show_cleared(attribute blank) override;
  void show_cells(int row, int column, std::string_view text, attribute colour) override;
  void show_line_end(bool scrolled, attribute blank) override;
  void show_cursor_placed(int row, int column) override;

  // Writes what is pending; a failed write is ignored.
  void flush() noexcept;
  // The terminal's colours back to its defaults, for plain text written
  // straight to the terminal afterwards.
  void abandon_output() noexcept;
  // Colours reset, cursor visible, whole screen as scroll region; the cursor
  // stays where the terminal has it. Once only.
  void hand_back() noexcept;

  // The bytes that hand_back() sends.
  static constexpr std::string_view restore_sequence = "\0337\033[r\0338\033[0m\033[?25h";

 private:
  void place_cursor(int row, int column);
  void use_attribute(attribute colour);

  int fd_;
  terminal_size size_;
  colour_depth depth_;
  int row_;
  int column_;
  // After a character in column W the terminal holds its cursor there until
  // the next character (its own deferred wrap).
  bool wrap_pending_ = false;
  int attribute_ = -1;  // unknown until the first is sent
  bool handed_back_ = false;
  std::string pending_;
};

// The interrupt keys (Ctrl-C and Ctrl-\\, SIGINT and SIGQUIT) ignored from
// construction until release, then as they were: an interrupt key pressed
// during the run does not stop it, on every output route.
class interrupt_keys_off {
 public:
  interrupt_keys_off() noexcept;
  ~interrupt_keys_off() { release(); }
  interrupt_keys_off(const interrupt_keys_off&) = delete;
  interrupt_keys_off& operator=(const interrupt_keys_off&) = delete;

  // Once only.
  void release() noexcept;

 private:
  bool released_ = false;
  struct sigaction previous_interrupt_ {};
  struct sigaction previous_quit_ {};
};

// The terminal's settings that the run changes, from its start to its end:
// the interrupt keys (SIGINT, SIGQUIT) are ignored, and an end through SIGTERM
// or SIGHUP still hands the terminal back (restore sequence, terminal modes)
// before the signal takes its course.
class terminal_guard {
 public:
  explicit terminal_guard(int output_fd) noexcept;
  ~terminal_guard() { release(); }
  terminal_guard(const terminal_guard&) = delete;
  terminal_guard& operator=(const terminal_guard&) = delete;

  // Asks the terminal where its cursor is: type-ahead discarded, then a
  // cursor report request and a device attributes request, whose answer
  // marks the end; echo and line editing are off only meanwhile. Nothing
  // when the terminal does not answer within about half a second, or when
  // the run is not in the terminal's foreground.
  std::optional<cursor_position> ask_cursor_position() noexcept;

  // Everything back as found. Once only.
  void release() noexcept;

 private:
  int output_fd_;
  int input_fd_ = -1;
  bool input_opened_ = false;
  bool have_modes_ = false;
  termios modes_{};
  bool released_ = false;
  interrupt_keys_off interrupt_keys_;
};

}  // namespace kestrovan
