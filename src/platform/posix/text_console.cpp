#include "console/text_console.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console/screen.hpp"
#include "platform/posix/stream_console.hpp"
#include "platform/posix/terminal.hpp"
#include "platform/posix/terminal_control.hpp"

namespace kestrovan {
namespace {

// The console when standard output is a terminal: the cell screen, shown on
// the terminal as each operation ends, in one write.
class screen_console final : public text_console {
 public:
  // Where the cursor is matters only to text shown before the screen is
  // cleared (the refusal): the terminal is asked then, and only then.
  screen_console(int fd, terminal_size size, colour_depth depth)
      : fd_(fd),
        size_(size),
        terminal_(fd, size, {1, 1}, depth),
        screen_(size.width, size.height, 1, 1, &terminal_) {
    control_.hold_screen(fd, terminal::take_sequence(size.height), terminal::restore_sequence);
  }
  ~screen_console() override { hand_back(); }

  void clear_screen() override {
    started_ = true;
    resume();
    screen_.clear_screen();
    terminal_.flush();
  }
  void set_colour(int colour_number, call_site where) override {
    screen_.set_colour(colour_number, where);
  }
  void show_text(std::string_view text) override {
    start();
    screen_.show_text(text);
    terminal_.flush();
  }
  void show_line(std::string_view text) override {
    start();
    screen_.show_text(text);
    screen_.line_end();
    terminal_.flush();
  }
  void abandon_output() override { terminal_.abandon_output(); }
  void hand_back() override {
    // In this order: a stop in between leaves the screen as it is rather
    // than take it again after the hand-back.
    control_.screen_handed_back();
    terminal_.hand_back();
    control_.release();
  }

 private:
  void start() {
    if (!started_) {
      started_ = true;
      const cursor_position found = start_position(ask_cursor_position(fd_), size_);
      terminal_.cursor_found(found);
      screen_.start_at(found.row, found.column);
    }
    resume();
  }

  // After a stop and a continue the terminal has its default colours.
  void resume() {
    const int continues = control_.continues();
    if (continues == continues_seen_) return;
    continues_seen_ = continues;
    terminal_.taken_again();
  }

  // Where the terminal says its cursor is, within the screen. A terminal that
  // does not say is taken to have it on the bottom row, as after a command at
  // the foot of a full screen: output then starts on a row of its own and
  // overwrites nothing.
  static cursor_position start_position(std::optional<cursor_position> found, terminal_size size) noexcept {
    if (!found) return {size.height, 1};
    return {found->row < size.height ? found->row : size.height,
            found->column < size.width ? found->column : size.width};
  }

  int fd_;
  terminal_size size_;
  terminal_control control_;
  terminal terminal_;
  screen screen_;
  bool started_ = false;
  int continues_seen_ = 0;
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
    // Plain text, but a terminal all the same: the key wait may change its
    // modes, which a stop or an end then hands back.
    constexpr bool on_terminal = true;
    return std::make_unique<stream_console>(fd, find_terminal_size(fd).width, -1, colour_depth::ansi, on_terminal);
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
