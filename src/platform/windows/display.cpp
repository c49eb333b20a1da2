/*
 * Draws a cell screen into the visible window of a console buffer, turning rows and columns
 * counted from 1 into buffer cells. row_, column_ and attribute_ mirror what the console was last
 * told, so that a call which would change nothing is skipped; code that moves the cursor must keep
 * them in step. Once hand_back has run, the show calls return at once.
 */
#include "platform/windows/display.hpp"

#include <algorithm>

#include "platform/windows/session.hpp"

namespace kestrovan {

namespace {

// Neither fill moves the cursor. A count past the end of the buffer's row runs on into the next,
// so callers keep it within one row.
void blank_cells(HANDLE screen_buffer, COORD from, DWORD count, WORD blank) noexcept {
  DWORD done = 0;
  FillConsoleOutputCharacterA(screen_buffer, ' ', count, from, &done);
  FillConsoleOutputAttribute(screen_buffer, blank, count, from, &done);
}

}  // namespace

void blank_window_from(HANDLE screen_buffer, const SMALL_RECT& window, COORD from, WORD blank) noexcept {
  // Row by row: the buffer may be wider than its window.
  for (SHORT y = std::max(from.Y, window.Top); y <= window.Bottom; ++y) {
    const SHORT left = y == from.Y ? std::max(from.X, window.Left) : window.Left;
    // Without this the count would wrap: with Right 79 and left 81 it is -1, as a DWORD
    // 4294967295.
    if (left > window.Right) continue;
    blank_cells(screen_buffer, {left, y}, static_cast<DWORD>(window.Right - left + 1), blank);
  }
}

void clear_window(HANDLE screen_buffer, const SMALL_RECT& window, WORD blank) noexcept {
  blank_window_from(screen_buffer, window, {window.Left, window.Top}, blank);
  SetConsoleCursorPosition(screen_buffer, {window.Left, window.Top});
}

// start() reads window_ and found_cursor_, so these must stay declared before row_ and column_.
console_display::console_display(HANDLE screen_buffer, const CONSOLE_SCREEN_BUFFER_INFO& found,
                                 bool own_colours) noexcept
    : buffer_(screen_buffer),
      window_(found.srWindow),
      found_cursor_(found.dwCursorPosition),
      found_attribute_(found.wAttributes),
      own_colours_(own_colours),
      row_(start().row),
      column_(start().column) {
  have_shape_ = GetConsoleCursorInfo(buffer_, &found_shape_) != 0;
  CONSOLE_CURSOR_INFO hidden{have_shape_ ? found_shape_.dwSize : 25, FALSE};
  SetConsoleCursorInfo(buffer_, &hidden);
  // A cursor outside the window (scrolled away from) starts at its edge.
  SetConsoleCursorPosition(buffer_, cell_of(row_, column_));
}

// With window rows 100 to 124, a cursor in buffer row 110 gives row 11; one in row 90 gives -9,
// clamped to 1.
cursor_position console_display::start() const noexcept {
  return {std::clamp(found_cursor_.Y - window_.Top + 1, 1, height()),
          std::clamp(found_cursor_.X - window_.Left + 1, 1, width())};
}

void console_display::place_cursor(int row, int column) noexcept {
  if (row == row_ && column == column_) return;
  SetConsoleCursorPosition(buffer_, cell_of(row, column));
  row_ = row;
  column_ = column;
}

void console_display::use_attribute(attribute colour) noexcept {
  const WORD wanted = shown(colour);
  // The initial -1 equals no WORD, so the first call gets through.
  if (attribute_ == wanted) return;
  SetConsoleTextAttribute(buffer_, wanted);
  attribute_ = wanted;
}

void console_display::show_cleared(attribute blank) {
  if (handed_back_) return;
  clear_window(buffer_, window_, shown(blank));
  row_ = 1;
  column_ = 1;
}

void console_display::show_cells(int row, int column, std::string_view text, attribute colour) {
  if (handed_back_) return;
  use_attribute(colour);
  place_cursor(row, column);
  while (!text.empty()) {
    DWORD put = 0;
    // The console may take only part of the text; a failure or no progress ends the loop and drops
    // the rest.
    if (!WriteConsoleA(buffer_, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) || put == 0) break;
    text.remove_prefix(put);
    column_ += static_cast<int>(put);
  }
  // Past the last column the console has moved its cursor to the next row
  // (or off the window): a report written there would start a row too low.
  if (column_ > width()) {
    // In a window 80 wide, 80 characters from column 1 leave column_ at 81; it goes back to 80.
    // place_cursor would then see no change and skip the call, hence the direct one.
    column_ = width();
    SetConsoleCursorPosition(buffer_, cell_of(row_, column_));
  }
}

void console_display::show_line_end(bool scrolled, attribute blank) {
  if (handed_back_) return;
  const int window_bottom = height() - 1;
  if (!scrolled) {
    place_cursor(row_ + 1, 1);
    return;
  }
  const COORD top = cell_of(1, 1);
  if (window_bottom == 1) {
    // Scrolling a window of one row only blanks that row.
    blank_cells(buffer_, top, static_cast<DWORD>(width()), shown(blank));
  } else {
    // Rows 2 to H - 1 move up by one; the row they leave is filled.
    const SHORT last = static_cast<SHORT>(window_.Top + window_bottom - 1);
    const SMALL_RECT moved{window_.Left, static_cast<SHORT>(window_.Top + 1), window_.Right, last};
    // The clip keeps the bottom row still: with 25 rows from buffer row 0, rows 1 to 23 move to 0
    // to 22, row 23 is filled and row 24 stays.
    const SMALL_RECT text_window{window_.Left, window_.Top, window_.Right, last};
    CHAR_INFO fill{};
    fill.Char.AsciiChar = ' ';
    fill.Attributes = shown(blank);
    ScrollConsoleScreenBufferA(buffer_, &moved, &text_window, top, &fill);
  }
  place_cursor(window_bottom, 1);
}

void console_display::show_cursor_placed(int row, int column) {
  if (handed_back_) return;
  place_cursor(row, column);
}

void console_display::show_handed_back(int row, int first_column, int last_column) {
  if (handed_back_) return;
  blank_cells(buffer_, cell_of(row, first_column), static_cast<DWORD>(last_column - first_column + 1),
              found_attribute_);
}

void console_display::show_handed_back_to_end(int row, int column) {
  if (handed_back_) return;
  blank_window_from(buffer_, window_, cell_of(row, column), found_attribute_);
}

void console_display::begin_operation() noexcept { console_turn().lock(); }

void console_display::end_operation() noexcept { console_turn().unlock(); }

void console_display::abandon_output() noexcept {
  if (handed_back_) return;
  SetConsoleTextAttribute(buffer_, found_attribute_);
  attribute_ = found_attribute_;
}

// Takes no lock itself: the event handler calls it with the turn's mutex held, which a thread must
// not lock twice.
void console_display::hand_back() noexcept {
  if (handed_back_) return;
  handed_back_ = true;
  // Clears the event handler's pointer, which would otherwise outlive this display.
  screen_handed_back();
  SetConsoleTextAttribute(buffer_, found_attribute_);
  // A cursor hidden at the start comes back in the standard underline shape.
  CONSOLE_CURSOR_INFO shown{have_shape_ && found_shape_.bVisible ? found_shape_.dwSize : 25, TRUE};
  SetConsoleCursorInfo(buffer_, &shown);
}

}  // namespace kestrovan
