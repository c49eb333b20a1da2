#include "platform/posix/stream_console.hpp"

#include <unistd.h>

#include "platform/posix/write_all.hpp"

namespace kestrovan {

stream_console::~stream_console() {
  if (screen_fd_ >= 0) ::close(screen_fd_);
}

void stream_console::clear_screen() {
  if (screen_fd_ < 0) return;
  pending_.clear();
  append_attribute(pending_, attribute_, depth_);
  pending_ += "\033[2J\033[H\033[0m";
  write_all(screen_fd_, pending_);
}

void stream_console::set_colour(int colour_number, const std::source_location& where) {
  attribute_ = colour_attribute(colour_number, where);
}

void stream_console::show_text(std::string_view text) { put_text(text, false); }

void stream_console::show_line(std::string_view text) { put_text(text, true); }

void stream_console::put_text(std::string_view text, bool line_end) {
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
  write_all(fd_, pending_);  // one write per operation; failures go unnoticed
}

}  // namespace kestrovan
