/*
 * Holds no screen state of its own: size, start position and drawing all come from the wrapped
 * display. A derived display overrides the calls it watches and calls the base version to let them
 * through.
 */
#pragma once

// A screen_display that passes every call on to another, for the test
// displays that check or fail some of them on the way.

#include <string_view>

#include "console/screen.hpp"

namespace kestrovan::test_support {

class forwarding_display : public screen_display {
 public:
  explicit forwarding_display(screen_display& shown) : shown_(shown) {}

  int width() const noexcept override { return shown_.width(); }
  int height() const noexcept override { return shown_.height(); }
  cursor_position start() const noexcept override { return shown_.start(); }
  void show_cleared(attribute blank) override { shown_.show_cleared(blank); }
  void show_cells(int row, int column, std::string_view text, attribute colour) override {
    shown_.show_cells(row, column, text, colour);
  }
  void show_line_end(bool scrolled, attribute blank) override { shown_.show_line_end(scrolled, blank); }
  void show_cursor_placed(int row, int column) override { shown_.show_cursor_placed(row, column); }
  void show_handed_back(int row, int first_column, int last_column) override {
    shown_.show_handed_back(row, first_column, last_column);
  }
  void show_handed_back_to_end(int row, int column) override { shown_.show_handed_back_to_end(row, column); }
  // The overrides from here down are noexcept, so a derived one must be too, and an exception
  // leaving it would end the program. A failure can be thrown only from the show_ calls.
  void begin_operation() noexcept override { shown_.begin_operation(); }
  void end_operation() noexcept override { shown_.end_operation(); }
  void abandon_output() noexcept override { shown_.abandon_output(); }
  void hand_back() noexcept override { shown_.hand_back(); }

 private:
  // Not owned: the wrapped display must outlive this object. Being private, it is reached by
  // derived displays through the base methods.
  screen_display& shown_;
};

}  // namespace kestrovan::test_support
