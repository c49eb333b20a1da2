#pragma once

#include <windows.h>

#include <string_view>

#include "console/colour.hpp"
#include "console/screen.hpp"

namespace kestrovan {

// The console shows no blinking cells: bit 7 of its attribute makes the
// background bright instead. A blinking colour is shown steady.
constexpr WORD console_attribute(attribute colour) noexcept { return static_cast<WORD>(colour & 0x7F); }

// The console attribute that a cell in `colour` is given: that colour's, or
// with `own_colours` (NO_COLOR) the attribute `found` at the start.
constexpr WORD shown_attribute(attribute colour, bool own_colours, WORD found) noexcept {
  return own_colours ? found : console_attribute(colour);
}

// Blanks every row of the visible window of the screen buffer in the console
// attribute `blank` and puts the cursor at its top left cell.
void clear_window(HANDLE screen_buffer, const SMALL_RECT& window, WORD blank) noexcept;

// Blanks the cells of the window from `from` (a cell of the buffer) to its
// bottom right corner in the console attribute `blank`; the cursor stays.
void blank_window_from(HANDLE screen_buffer, const SMALL_RECT& window, COORD from, WORD blank) noexcept;

// The cell screen realised on a Windows console screen buffer with the
// console API: the visible window is the screen, its top left cell row 1,
// column 1. The attribute byte of a cell is the console's own; with
// `own_colours` every cell takes the attribute found at the start instead
// (NO_COLOR). Every change is on the console when the call returns. The
// console's cursor follows the screen's; it stands in column W while the
// screen's is at W + 1. Each operation holds the session's turn
// (session.hpp), which the hand-back on a console's event takes too.
class console_display final : public screen_display {
 public:
  // Hides the cursor; `found` is the buffer as the run found it.
  console_display(HANDLE screen_buffer, const CONSOLE_SCREEN_BUFFER_INFO& found, bool own_colours) noexcept;
  ~console_display() override { hand_back(); }
  console_display(const console_display&) = delete;
  console_display& operator=(const console_display&) = delete;

  int width() const noexcept override { return window_.Right - window_.Left + 1; }
  int height() const noexcept override { return window_.Bottom - window_.Top + 1; }
  // The console's cursor within the window, clamped into it: the console
  // says where its cursor is, so the start holds.
  cursor_position start() const noexcept override;

  void show_cleared(attribute blank) override;
  void show_cells(int row, int column, std::string_view text, attribute colour) override;
  void show_line_end(bool scrolled, attribute blank) override;
  void show_cursor_placed(int row, int column) override;
  // In the attribute found at the start.
  void show_handed_back(int row, int first_column, int last_column) override;
  void show_handed_back_to_end(int row, int column) override;

  void begin_operation() noexcept override;
  void end_operation() noexcept override;

  // The colours found at the start again, for plain text written straight to
  // the console afterwards.
  void abandon_output() noexcept override;
  // The colours and the cursor's shape as found, the cursor visible where
  // the output ended, and no event hands it back again. With the turn held;
  // once only: afterwards nothing more is shown.
  void hand_back() noexcept override;

 private:
  COORD cell_of(int row, int column) const noexcept {
    return {static_cast<SHORT>(window_.Left + column - 1), static_cast<SHORT>(window_.Top + row - 1)};
  }
  WORD shown(attribute colour) const noexcept { return shown_attribute(colour, own_colours_, found_attribute_); }
  void place_cursor(int row, int column) noexcept;
  void use_attribute(attribute colour) noexcept;

  HANDLE buffer_;
  SMALL_RECT window_;
  COORD found_cursor_;
  WORD found_attribute_;
  bool own_colours_;
  CONSOLE_CURSOR_INFO found_shape_{};
  bool have_shape_ = false;
  int row_;
  int column_;
  int attribute_ = -1;  // unknown until the first is set
  bool handed_back_ = false;
};

}  // namespace kestrovan
