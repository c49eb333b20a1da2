#pragma once

#include <string_view>

#include "errors/fatal_error.hpp"

namespace kestrovan {

// The run's only way of showing anything. Colour numbers are those of the CGA
// text palette, 0..15, and 16..31 for the same colours blinking.
class text_console {
 public:
  virtual ~text_console() = default;

  // Blanks the whole screen in the current colour; the cursor goes home.
  virtual void clear_screen() = 0;
  // A number outside 0..31 is "Illegal function call", raised at `where`.
  virtual void set_colour(int colour_number, call_site where) = 0;
  // Writes the text at the cursor; a text that does not fit the rest of the
  // line starts on a new one, unless the cursor is at column 1.
  virtual void show_text(std::string_view text) = 0;
  // show_text, then a line end.
  virtual void show_line(std::string_view text) = 0;

  // Stops the output in progress so that the fatal error report can be written
  // to standard output in no colour.
  virtual void abandon_output() {}
  // Gives the terminal back as it was found. Safe to call more than once.
  virtual void hand_back() {}
};

}  // namespace kestrovan
