#include "console/screen_console.hpp"

#include <mutex>
#include <optional>

#include "platform/session.hpp"

namespace kestrovan {

screen_console::screen_console(screen_display& display, terminal_session& session)
    : display_(display), session_(session), screen_(display.width(), display.height(), display.start(), display) {}

screen_console::~screen_console() { hand_back(); }

void screen_console::clear_screen() {
  const std::lock_guard turn(session_);
  started_ = true;
  resume();
  screen_.clear_screen();
  display_.flush();
}

void screen_console::set_colour(int colour_number, call_site where) { screen_.set_colour(colour_number, where); }

void screen_console::show_text(std::string_view text) {
  const std::lock_guard turn(session_);
  start();
  screen_.show_text(text);
  display_.flush();
}

void screen_console::show_line(std::string_view text) {
  const std::lock_guard turn(session_);
  start();
  screen_.show_text(text);
  screen_.line_end();
  display_.flush();
}

void screen_console::abandon_output() {
  const std::lock_guard turn(session_);
  screen_.give_back_blanks();
  display_.abandon_output();
}

void screen_console::hand_back() {
  // In this order: a stop or an end in between still gives the screen back,
  // and a continue no longer takes it again after the hand-back.
  const std::lock_guard turn(session_);
  session_.screen_handed_back();
  screen_.give_back_blanks();
  display_.hand_back();
}

void screen_console::start() {
  if (!started_) {
    started_ = true;
    const std::optional<cursor_position> found = display_.cursor_to_start(session_);
    if (found) screen_.start_at(*found);
  }
  resume();
}

// After a stop and a continue the display has its default colours.
void screen_console::resume() {
  const int continues = session_.continues();
  if (continues == continues_seen_) return;
  continues_seen_ = continues;
  display_.taken_again();
}

}  // namespace kestrovan
