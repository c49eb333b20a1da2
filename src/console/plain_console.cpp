/*
 * Builds each operation's bytes in pending_ and tracks the column they leave, where the next
 * text's fit is tested.
 */
#include "console/plain_console.hpp"

#include "console/screen.hpp"

namespace kestrovan {

void plain_console::clear_screen() {
  // A later clear that fails does not undo an earlier success.
  if (clear(attribute_)) cleared_ = true;
}

void plain_console::hand_back() {
  // Whatever came to the screen meanwhile stands before its cursor.
  if (cleared_) hand_back_screen();
  // A second hand-back does nothing.
  cleared_ = false;
}

void plain_console::set_colour(int colour_number, call_site where) {
  attribute_ = colour_attribute(colour_number, where);
}

void plain_console::show_text(std::string_view text) { show(text, false); }

void plain_console::show_line(std::string_view text) { show(text, true); }

void plain_console::show(std::string_view text, bool line_end) {
  pending_.clear();
  if (starts_new_line(text.size(), column_, width_)) {
    pending_ += "\r\n";
    column_ = 1;
  }
  pending_ += text;
  // Not wrapped: 100 bytes from column 1 leave 101, whatever the width.
  column_ += static_cast<int>(text.size());
  if (line_end) {
    pending_ += "\r\n";
    column_ = 1;
  }
  write(pending_);
}

}  // namespace kestrovan
