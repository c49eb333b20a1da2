#pragma once

#include <string_view>
#include <utility>

#include "console/screen.hpp"
#include "console/text_console.hpp"

namespace kestrovan {

// The console when standard output is the screen: the screen's state, its
// changes shown on the display, each operation between the display's begin
// and end of it. The display outlives the console.
class screen_console : public text_console {
 public:
  explicit screen_console(screen_display& display);
  ~screen_console() override;
  screen_console(const screen_console&) = delete;
  screen_console& operator=(const screen_console&) = delete;

  void clear_screen() override;
  void set_colour(int colour_number, call_site where) override;
  void show_text(std::string_view text) override;
  void show_line(std::string_view text) override;
  // The blanks of the run go back to the display's own colours before the
  // report, so that it and what follows it are in those colours throughout.
  void abandon_output() override;
  void hand_back() override;

 private:
  void start();

  screen_display& display_;
  screen screen_;
  bool started_ = false;
};

// A platform's screen route: the screen console with the display that it
// owns, made first and ended last.
template <class Display>
struct owned_display {
  Display own_display_;
};

template <class Display>
class screen_route final : private owned_display<Display>, public screen_console {
 public:
  template <class... Arguments>
  explicit screen_route(Arguments&&... arguments)
      : owned_display<Display>{Display(std::forward<Arguments>(arguments)...)}, screen_console(this->own_display_) {}

  Display& display() noexcept { return this->own_display_; }
};

}  // namespace kestrovan
