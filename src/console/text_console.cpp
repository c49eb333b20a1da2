#include "console/text_console.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console/screen.hpp"
#include "console/stream_console.hpp"
#include "console/terminal.hpp"

namespace kestrovan {
namespace {

// The console when standard output is a terminal: the cell screen, shown on
// the terminal as each operation ends, in one write.
class screen_console final : public text_console {
 public:
  screen_console(int fd, terminal_size size, colour_depth depth)
      : guard_(fd),
        start_(start_position(guard_.ask_cursor_position(), size)),
        terminal_(fd, size, start_, depth),
        screen_(size.width, size.height, start_.row, start_.column, &terminal_) {}
  ~screen_console() override { hand_back(); }

  void clear_screen() override {
    screen_.clear_screen();
    terminal_.flush();
  }
  void set_colour(int colour_number, const std::source_location& where) override {
    screen_.set_colour(colour_number, where);
  }
  void show_text(std::string_view text) override {
    screen_.show_text(text);
    terminal_.flush();
  }
  void show_line(std::string_view text) override {
    screen_.show_text(text);
    screen_.line_end();
    terminal_.flush();
  }
  void abandon_output() override { terminal_.abandon_output(); }
  void hand_back() override {
    terminal_.hand_back();
    guard_.release();
  }

 private:
  // Where the terminal says its cursor is, within the screen. A terminal that
  // does not say is taken to have it on the bottom row, as after a command at
  // the foot of a full screen: output then starts on a row of its own and
  // overwrites nothing.
  static cursor_position start_position(std::optional<cursor_position> found, terminal_size size) noexcept {
    if (!found) return {size.height, 1};
    return {found->row < size.height ? found->row : size.height,
            found->column < size.width ? found->column : size.width};
  }

  terminal_guard guard_;
  cursor_position start_;
  terminal terminal_;
  screen screen_;
};

bool takes_control_sequences() noexcept {
  const char* name = std::getenv("TERM");
  return !(name && std::strcmp(name, "dumb") == 0);
}

}  // namespace

std::unique_ptr<text_console> open_text_console(int fd) {
  const bool sequences = takes_control_sequences();
  if (isatty(fd)) {
    if (sequences) return std::make_unique<screen_console>(fd, find_terminal_size(fd), colour_depth_of_environment());
    return std::make_unique<stream_console>(fd, find_terminal_size(fd).width);
  }
  // Redirected: the terminal, when there is one, still gives the width and
  // has its screen cleared.
  const int screen_fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (screen_fd < 0) return std::make_unique<stream_console>(fd);
  const int width = find_terminal_size(screen_fd).width;
  if (!sequences) {
    ::close(screen_fd);
    return std::make_unique<stream_console>(fd, width);
  }
  return std::make_unique<stream_console>(fd, width, screen_fd, colour_depth_of_environment());
}

}  // namespace kestrovan
