#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "console/colour.hpp"
#include "errors/fatal_error.hpp"

namespace kestrovan {

// The fit test of both routes: a text longer than the rest of a line of
// `width` columns starts a new line, unless `column` is 1. A column past the
// end of the line leaves no room.
constexpr bool starts_new_line(std::size_t length, int column, int width) noexcept {
  const int room = column <= width ? width - (column - 1) : 0;
  return column != 1 && length > static_cast<std::size_t>(room);
}

// A place on the screen, counted from row 1, column 1 at the top left.
struct cursor_position {
  int row;
  int column;
  friend bool operator==(const cursor_position&, const cursor_position&) = default;
};

// Whoever makes the screen's changes visible: a terminal, a console. The
// screen tells it each change as it happens; rows and columns count from 1.
// The screen console asks it for the screen's size and start, tells it where
// each operation begins and ends, and hands it back at the end.
class screen_display {
 public:
  virtual ~screen_display() = default;

  // The screen as the run finds it: its size, and where its cursor stands.
  virtual int width() const noexcept = 0;
  virtual int height() const noexcept = 0;
  virtual cursor_position start() const noexcept = 0;
  // Where the output starts after all, asked only when text comes before the
  // screen is cleared (the refusal), within an operation. Nothing when the
  // start above holds.
  virtual std::optional<cursor_position> cursor_to_start() noexcept { return std::nullopt; }

  // Every row blank in `blank`; the cursor at row 1, column 1.
  virtual void show_cleared(attribute blank) = 0;
  // `text` written from (row, column) on, all within the row.
  virtual void show_cells(int row, int column, std::string_view text, attribute colour) = 0;
  // A line end: the cursor went to column 1 of the next row, or, on the last
  // row of the text window, the window scrolled (`scrolled`, new row blank in
  // `blank`) and the cursor went to column 1 of the same row.
  virtual void show_line_end(bool scrolled, attribute blank) = 0;
  // The cursor placed at (row, column) without anything shown.
  virtual void show_cursor_placed(int row, int column) = 0;
  // At the hand-back, cells that the screen blanked and wrote nothing into,
  // blanked again in the colours that the user had before the run: columns
  // first to last of a row, or everything from (row, column) to the end of
  // the screen. The cursor stays where it is.
  virtual void show_handed_back(int row, int first_column, int last_column) = 0;
  virtual void show_handed_back_to_end(int row, int column) = 0;

  // Around each operation of the screen console that shows something, the
  // hand-back among them, in pairs, end_operation also when the operation
  // fails: the operation has the screen to itself from its begin, and what it
  // shows is shown, in one piece, by its end.
  virtual void begin_operation() noexcept {}
  virtual void end_operation() noexcept {}
  // The display's own colours again, for plain text written straight to it
  // afterwards (the report).
  virtual void abandon_output() noexcept {}
  // Everything back as found: colours, cursor. Once only; afterwards nothing
  // more is shown.
  virtual void hand_back() noexcept {}
};

// The character-cell screen: W columns by H rows, the text window (rows 1 to
// H - 1) in which text is shown and scrolled, the cursor and the current
// attribute. It keeps no cells (the display has them), only what the
// hand-back needs: whether the screen was cleared, and the rows that
// scrolled in since, with the columns written in them. It does no I/O; the
// display is told of every change.
class screen {
 public:
  // Starts with the cursor where it was found (as start_at).
  screen(int width, int height, cursor_position cursor, screen_display& display);

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }
  int cursor_row() const noexcept { return row_; }
  // W + 1 after a character was written in column W: the next character
  // starts a new line, this one does not yet (deferred wrap).
  int cursor_column() const noexcept { return column_; }
  attribute current_attribute() const noexcept { return attribute_; }

  // The cursor where it was found, for a screen that has shown nothing yet:
  // a cursor on the bottom row scrolls the text window up by one row (its new
  // row blank in light grey on black, whatever the colour) and starts on row
  // H - 1.
  void start_at(cursor_position cursor);

  void clear_screen();
  // 0..31; anything else is "Illegal function call".
  void set_colour(int colour_number, call_site where);
  void show_text(std::string_view text);
  void line_end();

  // Tells the display which blanks of its own the screen hands back to the
  // user's colours: after a clear, everything from the cursor on (from the
  // next row while the cursor is at W + 1); without one, the cells of the
  // rows that scrolled in around the text written into them. What the run
  // wrote and the blanks between its texts keep their colours. Once only:
  // the screen shows nothing more afterwards.
  void hand_back_blanks();

 private:
  // The text window scrolled: a row came in at its foot.
  void note_scrolled_in();

  int width_;
  int height_;
  int row_;
  int column_;
  attribute attribute_ = light_grey_on_black;
  screen_display& display_;
  // Everything on the screen is the run's since it was cleared.
  bool cleared_ = false;
  // Without a clear: the rows at the foot of the text window that scrolled in,
  // from the top down, each with the first and last column written in it
  // (first > last: none). One per line end that scrolled, and at most H - 1:
  // bounded by what the run shows, whatever the size of the screen.
  std::vector<std::pair<int, int>> scrolled_in_;
  bool handed_back_ = false;
};

}  // namespace kestrovan
