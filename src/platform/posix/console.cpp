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

stream_route::~stream_route() {
  if (screen_fd_ >= 0) ::close(screen_fd_);
}

void stream_route::write(std::string_view bytes) noexcept { write_all(fd_, bytes); }

bool stream_route::clear(attribute blank) {
  if (screen_fd_ < 0) return false;
  std::string clearing;
  append_attribute(clearing, blank, depth_);
  clearing += "\033[2J\033[H\033[0m";
  write_all(screen_fd_, clearing);
  return true;
}

void stream_route::give_back() noexcept { write_all(screen_fd_, "\033[0m\033[J"); }

namespace {

bool takes_control_sequences() noexcept {
  const char* name = std::getenv("TERM");
  return !(name && std::strcmp(name, "dumb") == 0);
}

}  // namespace

std::unique_ptr<text_console> open_text_console(int fd, terminal_session& session) {
  const bool sequences = takes_control_sequences();
  // The session has asked already whether fd is a terminal.
  if (session.handles_stops()) {
    // Plain text on a terminal that takes no control sequences.
    if (!sequences) return std::make_unique<stream_route>(fd, find_terminal_size(fd).width);
    // Where the cursor is matters only to text shown before the screen is
    // cleared (the refusal): the terminal is asked then, and only then.
    const terminal_size size = find_terminal_size(fd);
    auto console = std::make_unique<screen_console<terminal, terminal_session>>(
        session, fd, size, cursor_position{1, 1}, colour_depth_of_environment());
    hold_screen(session, fd, terminal::take_sequence(size.height), terminal::restore_sequence);
    return console;
  }
  // Redirected: the terminal, when there is one, still gives the width and
  // has its screen cleared.
  const int screen_fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (screen_fd < 0) return std::make_unique<stream_route>(fd);
  const int width = find_terminal_size(screen_fd).width;
  if (!sequences) {
    ::close(screen_fd);
    return std::make_unique<stream_route>(fd, width);
  }
  return std::make_unique<stream_route>(fd, width, screen_fd, colour_depth_of_environment());
}

}  // namespace kestrovan
