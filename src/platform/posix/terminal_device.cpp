#include "platform/posix/terminal_device.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/posix/write_all.hpp"

namespace kestrovan {

terminal_size find_terminal_size(int fd, terminal_size otherwise) noexcept {
  winsize found{};
  if (ioctl(fd, TIOCGWINSZ, &found) == 0 && found.ws_col > 0 && found.ws_row > 1)
    return {found.ws_col, found.ws_row};
  return otherwise;
}

cursor_answer read_cursor_answer(std::string_view answer) noexcept {
  cursor_answer read;
  // Each answer is ESC [ then parameter bytes, ended by a final byte;
  // anything between answers (keys typed meanwhile) is passed over.
  for (std::size_t at = answer.find("\033["); at != std::string_view::npos; at = answer.find("\033[", at + 1)) {
    std::size_t end = at + 2;
    while (end < answer.size() && answer[end] >= 0x30 && answer[end] <= 0x3F) ++end;
    if (end == answer.size()) break;
    const std::string_view parameters = answer.substr(at + 2, end - at - 2);
    if (answer[end] == 'c' && !parameters.empty() && parameters[0] == '?') {
      read.complete = true;
      break;
    }
    if (answer[end] != 'R') continue;
    int row = 0;
    int column = 0;
    const char* first = parameters.data();
    const char* last = first + parameters.size();
    auto [after_row, row_error] = std::from_chars(first, last, row);
    if (row_error != std::errc{} || after_row == last || *after_row != ';') continue;
    auto [after_column, column_error] = std::from_chars(after_row + 1, last, column);
    if (column_error != std::errc{} || after_column != last || row < 1 || column < 1) continue;
    read.position = cursor_position{row, column};
  }
  return read;
}

bool in_foreground(int fd) noexcept {
  // Fails for a terminal that is not the controlling one (a run under
  // setsid): the shell that started the run may have it back already.
  const pid_t foreground = tcgetpgrp(fd);
  return foreground != -1 && foreground == getpgrp();
}

int set_modes(int fd, int when, const termios& modes) noexcept {
  int result;
  do {
    result = tcsetattr(fd, when, &modes);
  } while (result == -1 && errno == EINTR);
  return result;
}

termios cursor_query_modes(termios found) noexcept {
  found.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  found.c_cc[VMIN] = 0;
  found.c_cc[VTIME] = 5;
  return found;
}

// Every wait is counted by poll or by the read's own timer, never by a clock
// that could be frozen; the number of reads is bounded too.
std::optional<cursor_position> query_cursor_position(int input_fd, int output_fd) noexcept {
  int waiting = 0;
  if (ioctl(input_fd, FIONREAD, &waiting) != 0 || waiting > 0) return std::nullopt;
  write_all(output_fd, "\033[6n\033[c");
  char answer[256];
  std::size_t length = 0;
  cursor_answer read;
  for (std::size_t tries = 0; tries < 2 * sizeof answer && length < sizeof answer && !read.complete; ++tries) {
    pollfd readable{input_fd, POLLIN, 0};
    const int ready = poll(&readable, 1, 500);
    if (ready < 0 && errno == EINTR) continue;  // a stop and a continue
    if (ready <= 0 || (readable.revents & (POLLERR | POLLHUP)) != 0) break;
    // POLLNVAL: this system cannot poll the terminal (Darwin's /dev/tty),
    // and the read's own timer bounds the wait instead.
    if ((readable.revents & (POLLIN | POLLNVAL)) == 0) break;
    const ssize_t got = ::read(input_fd, answer + length, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    ++length;
    read = read_cursor_answer({answer, length});
  }
  return read.position;
}

}  // namespace kestrovan
