#pragma once

#include "console/screen.hpp"
#include "console/stream_lines.hpp"
#include "console/text_console.hpp"
#include "platform/posix/terminal.hpp"
#include "platform/posix/terminal_control.hpp"

namespace kestrovan {

// The console when standard output is not a terminal: the texts as plain
// bytes, CR LF for each line end, no colour. Failed writes are ignored.
// clear_screen blanks the terminal on screen_fd (owned, closed at the end),
// when there is one, in the current colour, and resets its colours after.
// The interrupt keys are ignored until the hand-back; with `on_terminal` (fd
// is a terminal that takes no control sequences, where the key wait may
// change its modes) a stop or an end also hands those modes back.
class stream_console : public text_console {
 public:
  explicit stream_console(int fd, int width = 80, int screen_fd = -1, colour_depth depth = colour_depth::ansi,
                          bool on_terminal = false) noexcept
      : fd_(fd), lines_(width), screen_fd_(screen_fd), depth_(depth), control_(on_terminal) {}
  ~stream_console() override;

  void clear_screen() override;
  void set_colour(int colour_number, call_site where) override;
  void show_text(std::string_view text) override;
  void show_line(std::string_view text) override;
  void hand_back() override { control_.release(); }

 private:
  int fd_;
  stream_lines lines_;
  int screen_fd_;
  colour_depth depth_;
  attribute attribute_ = light_grey_on_black;
  terminal_control control_;
};

}  // namespace kestrovan
