#pragma once

#include "console/plain_console.hpp"
#include "platform/posix/display.hpp"

namespace kestrovan {

// The plain route on POSIX: the bytes go to fd; the screen is the terminal
// on screen_fd (owned, closed at the end), when there is one, cleared with
// control sequences and its colours reset after.
class plain_route final : public plain_console {
 public:
  explicit plain_route(int fd, int width = 80, int screen_fd = -1, colour_depth depth = colour_depth::ansi) noexcept
      : plain_console(width), fd_(fd), screen_fd_(screen_fd), depth_(depth) {}
  ~plain_route() override;
  plain_route(const plain_route&) = delete;
  plain_route& operator=(const plain_route&) = delete;

 private:
  void write(std::string_view bytes) noexcept override;
  bool clear(attribute blank) override;
  void hand_back_screen() noexcept override;

  int fd_;
  int screen_fd_;
  colour_depth depth_;
};

}  // namespace kestrovan
