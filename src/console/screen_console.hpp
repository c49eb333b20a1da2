#pragma once

#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "console/screen.hpp"
#include "console/text_console.hpp"

namespace kestrovan {

// The console when standard output is the screen: the cell screen, shown on
// a display as each operation ends, while a session holds the screen. The
// display is a screen_display that also has
//   width(), height(), start_row(), start_column()  the screen, and where the
//       cursor stands at the start;
//   cursor_to_start(session)  where the output starts after all, asked only
//       when text comes before the screen is cleared (the refusal): nothing
//       when the start above holds;
//   flush()  shows what is pending, in one write: one per operation;
//   taken_again()  the screen was handed back and taken again meanwhile (a
//       stop and a continue), which reset its colours;
//   abandon_output(), hand_back()  the display's own colours for the report;
//       everything back as found, once only.
// The session (terminal_session) is taken in turn around each operation and
// told when the screen is handed back for good.
template <class Display, class Session>
class screen_console final : public text_console {
 public:
  template <class... Arguments>
  explicit screen_console(Session& session, Arguments&&... arguments)
      : session_(session),
        display_(std::forward<Arguments>(arguments)...),
        screen_(display_.width(), display_.height(), display_.start_row(), display_.start_column(), &display_) {}
  ~screen_console() override { hand_back(); }

  Display& display() noexcept { return display_; }

  void clear_screen() override {
    const std::lock_guard turn(session_);
    started_ = true;
    resume();
    screen_.clear_screen();
    display_.flush();
  }
  void set_colour(int colour_number, call_site where) override { screen_.set_colour(colour_number, where); }
  void show_text(std::string_view text) override {
    const std::lock_guard turn(session_);
    start();
    screen_.show_text(text);
    display_.flush();
  }
  void show_line(std::string_view text) override {
    const std::lock_guard turn(session_);
    start();
    screen_.show_text(text);
    screen_.line_end();
    display_.flush();
  }
  // The blanks of the run go back to the display's own colours before the
  // report, so that it and what follows it are in those colours throughout.
  void abandon_output() override {
    const std::lock_guard turn(session_);
    screen_.give_back_blanks();
    display_.abandon_output();
  }
  void hand_back() override {
    // In this order: a stop in between leaves the screen as it is rather
    // than take it again after the hand-back.
    const std::lock_guard turn(session_);
    session_.screen_handed_back();
    screen_.give_back_blanks();
    display_.hand_back();
  }

 private:
  void start() {
    if (!started_) {
      started_ = true;
      const std::optional<cursor_position> found = display_.cursor_to_start(session_);
      if (found) screen_.start_at(found->row, found->column);
    }
    resume();
  }

  // After a stop and a continue the display has its default colours.
  void resume() {
    const int continues = session_.continues();
    if (continues == continues_seen_) return;
    continues_seen_ = continues;
    display_.taken_again();
  }

  Session& session_;
  Display display_;
  screen screen_;
  bool started_ = false;
  int continues_seen_ = 0;
};

}  // namespace kestrovan
