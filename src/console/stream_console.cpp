#include "console/stream_console.hpp"

#include <unistd.h>

#include "errors/fatal_error.hpp"

namespace kestrovan {

void stream_console::set_colour(int colour_number) {
  if (colour_number < 0 || colour_number > 31) raise_fatal_error(error_number::illegal_function_call);
}

void stream_console::show_text(std::string_view text) { write_out(text, false); }

void stream_console::show_line(std::string_view text) { write_out(text, true); }

void stream_console::write_out(std::string_view text, bool line_end) {
  // The fit test: a text longer than the rest of the line starts a new one.
  const auto room = static_cast<std::size_t>(width_ - (column_ - 1) > 0 ? width_ - (column_ - 1) : 0);
  pending_.clear();
  if (text.size() > room && column_ != 1) {
    pending_ += "\r\n";
    column_ = 1;
  }
  pending_ += text;
  column_ += static_cast<int>(text.size());
  if (line_end) {
    pending_ += "\r\n";
    column_ = 1;
  }
  // One write per operation; a failed or short write goes unnoticed.
  std::string_view rest = pending_;
  while (!rest.empty()) {
    const ssize_t put = ::write(fd_, rest.data(), rest.size());
    if (put <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace kestrovan
