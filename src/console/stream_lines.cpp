#include "console/stream_lines.hpp"

namespace kestrovan {

std::string_view stream_lines::bytes_of(std::string_view text, bool line_end) {
  pending_.clear();
  // The fit test: a text longer than the rest of the line starts a new one.
  const auto room = static_cast<std::size_t>(width_ - (column_ - 1) > 0 ? width_ - (column_ - 1) : 0);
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
  return pending_;
}

}  // namespace kestrovan
