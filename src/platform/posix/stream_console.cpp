/*
 * Sends text to one descriptor and screen clearing to another; a colour change is only remembered
 * until the next clearing uses it.
 */
#include "platform/posix/stream_console.hpp"

#include <unistd.h>

#include <string>

#include "platform/posix/write_all.hpp"

namespace kestrovan {

stream_console::~stream_console() {
  if (screen_fd_ >= 0) ::close(screen_fd_);
}

void stream_console::clear_screen() {
  if (screen_fd_ < 0) return;
  std::string clearing;
  // The attribute goes before the erase, since terminals commonly fill erased cells with the
  // background colour then in force.
  append_attribute(clearing, attribute_, depth_);
  clearing += "\033[2J\033[H\033[0m";
  write_all(screen_fd_, clearing);
}

void stream_console::set_colour(int colour_number, call_site where) {
  attribute_ = colour_attribute(colour_number, where);
}

// One write per operation; failures go unnoticed.
void stream_console::show_text(std::string_view text) { write_all(fd_, lines_.bytes_of(text, false)); }

void stream_console::show_line(std::string_view text) { write_all(fd_, lines_.bytes_of(text, true)); }

}  // namespace kestrovan
