#include "console/screen.hpp"

#include <algorithm>

#include "errors/fatal_error.hpp"

namespace kestrovan {

screen::screen(int width, int height, cursor_position cursor, screen_display& display)
    : width_(width), height_(height), row_(cursor.row), column_(cursor.column), display_(display) {
  start_at(cursor);
}

void screen::start_at(cursor_position cursor) {
  row_ = cursor.row;
  column_ = cursor.column;
  if (row_ >= height_) {
    // The bottom row stays untouched: what would be shown there goes to the
    // last row of the text window, after the window has made room.
    note_scrolled_in();
    row_ = height_ - 1;
    display_.show_line_end(true, light_grey_on_black);
    display_.show_cursor_placed(row_, column_);
  }
}

void screen::note_scrolled_in() {
  if (cleared_) return;
  if (scrolled_in_.size() == static_cast<std::size_t>(height_ - 1)) scrolled_in_.erase(scrolled_in_.begin());
  scrolled_in_.emplace_back(width_ + 1, 0);
}

void screen::clear_screen() {
  row_ = 1;
  column_ = 1;
  cleared_ = true;
  scrolled_in_.clear();
  display_.show_cleared(attribute_);
}

void screen::set_colour(int colour_number, call_site where) {
  attribute_ = colour_attribute(colour_number, where);
}

void screen::line_end() {
  const bool scrolled = row_ >= height_ - 1;
  if (scrolled) {
    note_scrolled_in();
    row_ = height_ - 1;
  } else {
    ++row_;
  }
  column_ = 1;
  display_.show_line_end(scrolled, attribute_);
}

void screen::show_text(std::string_view text) {
  if (starts_new_line(text.size(), column_, width_)) line_end();
  // Row by row: each piece fills the row from the cursor at most to column W.
  while (!text.empty()) {
    if (column_ == width_ + 1) line_end();
    const std::size_t piece = std::min(text.size(), static_cast<std::size_t>(width_ - column_ + 1));
    // Text only goes on the cursor's row: the last one that scrolled in, once
    // one has.
    if (!scrolled_in_.empty() && row_ == height_ - 1) {
      auto& [first, last] = scrolled_in_.back();
      first = std::min(first, column_);
      last = std::max(last, column_ + static_cast<int>(piece) - 1);
    }
    display_.show_cells(row_, column_, text.substr(0, piece), attribute_);
    column_ += static_cast<int>(piece);
    text.remove_prefix(piece);
  }
}

void screen::hand_back_blanks() {
  if (handed_back_) return;
  handed_back_ = true;
  if (cleared_) {
    if (column_ <= width_) {
      display_.show_handed_back_to_end(row_, column_);
    } else if (row_ < height_) {
      display_.show_handed_back_to_end(row_ + 1, 1);
    }
    return;
  }
  int row = height_ - static_cast<int>(scrolled_in_.size());
  for (const auto& [first, last] : scrolled_in_) {
    if (first > last) {
      display_.show_handed_back(row, 1, width_);
    } else {
      if (first > 1) display_.show_handed_back(row, 1, first - 1);
      if (last < width_) display_.show_handed_back(row, last + 1, width_);
    }
    ++row;
  }
}

}  // namespace kestrovan
