#include "console/plain_console.hpp"

namespace kestrovan {

void plain_console::clear_screen() {
  if (clear(attribute_)) cleared_ = true;
}

void plain_console::hand_back() {
  // Whatever came to the screen meanwhile stands before its cursor.
  if (cleared_) give_back();
  cleared_ = false;
}

void plain_console::set_colour(int colour_number, call_site where) {
  attribute_ = colour_attribute(colour_number, where);
}

void plain_console::show_text(std::string_view text) { write(lines_.bytes_of(text, false)); }

void plain_console::show_line(std::string_view text) { write(lines_.bytes_of(text, true)); }

}  // namespace kestrovan
