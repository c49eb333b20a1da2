#include "platform/console.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "console/screen_console.hpp"
#include "platform/posix/console.hpp"
#include "platform/posix/display.hpp"
#include "platform/posix/session.hpp"
#include "platform/posix/write_all.hpp"

namespace kestrovan {

plain_route::~plain_route() {
  if (screen_fd_ >= 0) ::close(screen_fd_);
}

void plain_route::write(std::string_view bytes) noexcept { write_all(fd_, bytes); }

bool plain_route::clear(attribute blank) {
  if (screen_fd_ < 0) return false;
  std::string clearing;
  append_attribute(clearing, blank, depth_);
  clearing += "\033[2J\033[H\033[0m";
  write_all(screen_fd_, clearing);
  return true;
}

void plain_route::hand_back_screen() noexcept { write_all(screen_fd_, "\033[0m\033[J"); }

namespace {

bool takes_control_sequences() noexcept {
  const char* name = std::getenv("TERM");
  return !(name && std::strcmp(name, "dumb") == 0);
}

}  // namespace

std::unique_ptr<text_console> open_text_console(int fd) {
  const bool sequences = takes_control_sequences();
  // The session has asked already whether fd is a terminal.
  if (output_is_terminal()) {
    // Plain text on a terminal that takes no control sequences.
    if (!sequences) return std::make_unique<plain_route>(fd, find_terminal_size(fd).width);
    // Where the cursor is matters only to text shown before the screen is
    // cleared (the refusal): the terminal is asked then, and only then.
    const terminal_size size = find_terminal_size(fd);
    auto console = std::make_unique<screen_route<terminal>>(fd, size, cursor_position{1, 1}, colour_depth_of_environment());
    hold_screen(fd, terminal::take_sequence(size.height), terminal::hand_back_sequence);
    return console;
  }
  // Redirected: the terminal, when there is one, still gives the width and
  // has its screen cleared.
  const int screen_fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (screen_fd < 0) return std::make_unique<plain_route>(fd);
  const int width = find_terminal_size(screen_fd).width;
  if (!sequences) {
    ::close(screen_fd);
    return std::make_unique<plain_route>(fd, width);
  }
  return std::make_unique<plain_route>(fd, width, screen_fd, colour_depth_of_environment());
}

}  // namespace kestrovan
