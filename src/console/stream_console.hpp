#pragma once

#include <string>

#include "console/text_console.hpp"

namespace kestrovan {

// The console when standard output is not a terminal: the texts as plain
// bytes, CR LF for each line end, no colour. Failed writes are ignored.
class stream_console : public text_console {
 public:
  explicit stream_console(int fd, int width = 80) noexcept : fd_(fd), width_(width) {}

  void clear_screen() override {}
  void set_colour(int colour_number) override;
  void show_text(std::string_view text) override;
  void show_line(std::string_view text) override;

 private:
  void write_out(std::string_view text, bool line_end);

  int fd_;
  int width_;
  int column_ = 1;
  std::string pending_;
};

}  // namespace kestrovan
