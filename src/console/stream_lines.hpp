#pragma once

#include <string>
#include <string_view>

namespace kestrovan {

// The lines of the plain output route, for standard output that is not the
// console: the texts as plain bytes, CR LF for each line end, no colour. The
// fit test is the screen's, for a line of `width` columns: a text longer
// than the rest of the line starts a new one, unless it starts the line.
class stream_lines {
 public:
  explicit stream_lines(int width) noexcept : width_(width) {}

  // The bytes of one show_text (no line end) or show_line, to be written in
  // one request; valid until the next call.
  std::string_view bytes_of(std::string_view text, bool line_end);

 private:
  int width_;
  int column_ = 1;
  std::string pending_;
};

}  // namespace kestrovan
