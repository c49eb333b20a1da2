#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/colour.hpp"
#include "console/screen.hpp"
#include "platform/posix/terminal_device.hpp"

namespace kestrovan {

// How colour numbers reach the terminal: the 16 ANSI colours (SGR 30-37 and
// 90-97), the exact VGA text palette where the terminal takes 24-bit colour,
// or not at all: every cell in the terminal's own colours, none blinking.
enum class colour_depth { ansi, true_colour, none };

// From the environment: none where NO_COLOR is set and not empty, whatever
// COLORTERM says; else 24-bit colour where COLORTERM announces it, but not
// inside GNU screen (STY set, or a TERM of screen* without TMUX) nor in
// Eterm or mlterm (TERM Eterm* or mlterm*, or MLTERM set), which cannot
// show it.
colour_depth colour_depth_of_environment() noexcept;

// The control sequence that gives `colour` to what follows (always with an
// explicit background), or the terminal's own colours at depth none.
void append_attribute(std::string& out, attribute colour, colour_depth depth);

// The screen realised on a terminal with ECMA-48 / xterm control sequences,
// within the session (session.hpp), which holds the screen for it.
// Everything goes into one buffer that end_operation writes in one piece, so
// each console operation reaches the terminal as one write. The terminal's
// own cursor is followed, and placed only where it is not already.
class terminal final : public screen_display {
 public:
  // Starts with the cursor hidden and the scroll region set to the text window
  // (rows 1 to H - 1); the cursor stays at `cursor`.
  terminal(int fd, terminal_size size, cursor_position cursor, colour_depth depth);
  ~terminal() override { hand_back(); }
  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;

  int width() const noexcept override { return size_.width; }
  int height() const noexcept override { return size_.height; }
  cursor_position start() const noexcept override { return {row_, column_}; }
  // Where the terminal says its cursor is, within the screen, which it
  // follows from then on. A terminal that does not say is taken to have it on
  // the bottom row, as after a command at the foot of a full screen: output
  // then starts on a row of its own and overwrites nothing. One that is not
  // asked, because keys typed ahead wait in its input, may show them after
  // its cursor: the output starts on a new line from there (row 1 to the
  // screen), and goes on with line ends only, in the terminal's own colours,
  // with no scroll region and no blanks to give back.
  std::optional<cursor_position> cursor_to_start() noexcept override;

  void show_cleared(attribute blank) override;
  void show_cells(int row, int column, std::string_view text, attribute colour) override;
  void show_line_end(bool scrolled, attribute blank) override;
  void show_cursor_placed(int row, int column) override;
  // In the terminal's default colours, which stay in use afterwards.
  void show_handed_back(int row, int first_column, int last_column) override;
  void show_handed_back_to_end(int row, int column) override;

  // After a stop and a continue, whose hand-back reset the terminal's
  // colours, the next text sends its own again.
  void begin_operation() noexcept override;
  // Writes what is pending; a failed write is ignored.
  void end_operation() noexcept override { flush(); }
  // The terminal's colours back to its defaults, for plain text written
  // straight to the terminal afterwards.
  void abandon_output() noexcept override;
  // Colours reset, cursor visible, whole screen as scroll region; the cursor
  // stays where the terminal has it. Once only: the session takes the screen
  // no more from before these bytes go out.
  void hand_back() noexcept override;

  // The bytes that the start sends (for a terminal of `height` rows), and
  // those that hand_back() sends.
  static std::string take_sequence(int height);
  static constexpr std::string_view hand_back_sequence = "\0337\033[r\0338\033[0m\033[?25h";
  // What the start sends, and a continue sends again, where the output goes
  // on from an unknown cursor: the cursor hidden, the scroll region left.
  static constexpr std::string_view relative_take_sequence = "\033[?25l";

 private:
  // Where the terminal says its cursor is, before anything is shown.
  void cursor_found(cursor_position cursor) noexcept;
  void flush() noexcept;
  void place_cursor(int row, int column);
  void use_attribute(attribute colour);
  void use_default_colours() noexcept;
  // Appends without allocating: writes what is pending first when the room
  // kept for this is short.
  void append_kept(std::string_view bytes) noexcept;
  // `erase` (an erasing control sequence) at (row, column), the cursor left
  // where it is.
  void erase_at(int row, int column, std::string_view erase);

  int fd_;
  terminal_size size_;
  colour_depth depth_;
  int row_;
  int column_;
  // After a character in column W the terminal holds its cursor there until
  // the next character (its own deferred wrap).
  bool wrap_pending_ = false;
  int attribute_ = -1;  // unknown until the first is sent; -2 the terminal's defaults
  int continues_seen_;  // the session's count of continues, as last seen
  bool handed_back_ = false;
  // The cursor is not known: the output goes on from wherever it is.
  bool relative_ = false;
  std::string pending_;
};

}  // namespace kestrovan
