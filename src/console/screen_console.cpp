/*
 * Wraps what the screen shows in display operations, so that each call's output appears in one
 * piece, also when it fails midway. The first text settles where the cursor starts, unless a clear
 * came before it.
 */
#include "console/screen_console.hpp"

#include <optional>

namespace kestrovan {
namespace {

// One operation on the display, from its begin to its end, also when it
// fails.
class display_operation {
 public:
  explicit display_operation(screen_display& display) noexcept : display_(display) { display_.begin_operation(); }
  ~display_operation() { display_.end_operation(); }
  display_operation(const display_operation&) = delete;
  display_operation& operator=(const display_operation&) = delete;

 private:
  screen_display& display_;
};

}  // namespace

screen_console::screen_console(screen_display& display)
    : display_(display), screen_(display.width(), display.height(), display.start(), display) {}

screen_console::~screen_console() { hand_back(); }

void screen_console::clear_screen() {
  const display_operation operation(display_);
  // The clear puts the cursor at row 1, column 1; a later start() must not move it to a found
  // position.
  started_ = true;
  screen_.clear_screen();
}

// No operation here: a new colour shows nothing until something is written or blanked in it.
void screen_console::set_colour(int colour_number, call_site where) { screen_.set_colour(colour_number, where); }

void screen_console::show_text(std::string_view text) {
  const display_operation operation(display_);
  start();
  screen_.show_text(text);
}

void screen_console::show_line(std::string_view text) {
  const display_operation operation(display_);
  start();
  screen_.show_text(text);
  screen_.line_end();
}

void screen_console::abandon_output() {
  const display_operation operation(display_);
  screen_.hand_back_blanks();
  display_.abandon_output();
}

void screen_console::hand_back() {
  const display_operation operation(display_);
  // Blanks first: once handed back, the display shows nothing more.
  screen_.hand_back_blanks();
  display_.hand_back();
}

void screen_console::start() {
  if (started_) return;
  // Set whatever the answer, so the display is asked at most once.
  started_ = true;
  const std::optional<cursor_position> found = display_.cursor_to_start();
  if (found) screen_.start_at(*found);
}

}  // namespace kestrovan
