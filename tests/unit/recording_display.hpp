#pragma once

// A screen_display that keeps what reaches it, one line per call, for the
// tests of the screen and of the screen console.

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.hpp"

namespace kestrovan::test_support {

class recording_display final : public screen_display {
 public:
  // A screen of width x height with its cursor at `start`; cursor_to_start
  // answers `answer`. An operation begun within one, or ended outside one,
  // ends the test.
  recording_display(int width = 80, int height = 25, cursor_position start = {1, 1},
                    std::optional<cursor_position> answer = std::nullopt)
      : width_(width), height_(height), start_(start), answer_(answer) {}

  int width() const noexcept override { return width_; }
  int height() const noexcept override { return height_; }
  cursor_position start() const noexcept override { return start_; }
  std::optional<cursor_position> cursor_to_start() noexcept override {
    calls_.emplace_back(in_operation_ ? "cursor to start" : "cursor to start outside an operation");
    return answer_;
  }

  void show_cleared(attribute blank) override { calls_.push_back("cleared " + hex(blank)); }
  // A piece of no cells moves nothing on: a screen that shows one would show
  // it for ever, and the test ends here instead.
  void show_cells(int row, int column, std::string_view text, attribute colour) override {
    if (text.empty()) throw std::logic_error("cells " + at(row, column) + ": a piece of no cells");
    calls_.push_back("cells " + at(row, column) + " " + std::string(text) + " " + hex(colour));
  }
  void show_line_end(bool scrolled, attribute blank) override {
    calls_.push_back(scrolled ? "scrolled " + hex(blank) : "line end");
  }
  void show_cursor_placed(int row, int column) override { calls_.push_back("cursor " + at(row, column)); }
  void show_handed_back(int row, int first_column, int last_column) override {
    calls_.push_back("handed back row " + std::to_string(row) + " columns " + std::to_string(first_column) + "-" +
                     std::to_string(last_column));
  }
  void show_handed_back_to_end(int row, int column) override {
    calls_.push_back("handed back from " + at(row, column) + " to the end");
  }

  void begin_operation() noexcept override {
    calls_.emplace_back(in_operation_ ? "begin within an operation" : "begin");
    in_operation_ = true;
  }
  void end_operation() noexcept override {
    calls_.emplace_back(in_operation_ ? "end" : "end outside an operation");
    in_operation_ = false;
  }
  void abandon_output() noexcept override { calls_.emplace_back("abandon output"); }
  void hand_back() noexcept override { calls_.emplace_back("hand back"); }

  // The calls since the last time.
  std::vector<std::string> taken() { return std::exchange(calls_, {}); }

  // Two digits with a leading zero, so 7 gives "07"; the third character holds the terminator.
  // Public, so tests can build expected lines with it.
  static std::string hex(attribute colour) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", colour);
    return digits;
  }

 private:
  static std::string at(int row, int column) { return std::to_string(row) + "," + std::to_string(column); }

  int width_;
  int height_;
  cursor_position start_;
  std::optional<cursor_position> answer_;
  std::vector<std::string> calls_;
  bool in_operation_ = false;
};

}  // namespace kestrovan::test_support
