#include "platform/posix/terminal_device.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>

#include "platform/posix/session.hpp"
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
  found.c_cc[VTIME] = 1;
  return found;
}

namespace {

using query_clock = std::chrono::steady_clock;

// The milliseconds from now to `deadline`, rounded up: 0 once it has passed.
int milliseconds_until(query_clock::time_point deadline) noexcept {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - query_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// One deadline for the whole exchange, on the monotonic clock, which a test
// that freezes the time of day can leave running; a poll that times out ends
// it too, so that a clock that stands still all the same holds nothing. The
// number of reads is bounded by the answer's room.
cursor_query query_cursor_position(int input_fd, int output_fd) noexcept {
  int waiting = 0;
  if (ioctl(input_fd, FIONREAD, &waiting) != 0) return {};
  if (waiting > 0) return {std::nullopt, true};
  write_all(output_fd, "\033[6n\033[c");
  auto deadline = query_clock::now() + cursor_query_limit;
  char answer[256];
  std::size_t length = 0;
  cursor_answer read;
  while (length < sizeof answer && !read.complete) {
    pollfd readable{input_fd, POLLIN, 0};
    const int ready = poll(&readable, 1, milliseconds_until(deadline));
    if (ready < 0 && errno == EINTR) continue;  // a stop and a continue
    if (ready <= 0 || (readable.revents & (POLLERR | POLLHUP)) != 0) break;
    // POLLNVAL: this system cannot poll the terminal (Darwin's /dev/tty),
    // and the read's own timer bounds each read instead.
    if ((readable.revents & (POLLIN | POLLNVAL)) == 0) break;
    const ssize_t got = ::read(input_fd, answer + length, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    if (got == 0) {
      if (milliseconds_until(deadline) == 0) break;
      continue;
    }
    ++length;
    const bool had_position = read.position.has_value();
    read = read_cursor_answer({answer, length});
    // The second answer is short behind the first, or not coming at all.
    if (!had_position && read.position) deadline = std::min(deadline, query_clock::now() + end_of_answer_limit);
  }
  return {read.position, false};
}

cursor_query ask_cursor_position(int output_fd) noexcept {
  int input_fd = STDIN_FILENO;
  int opened = -1;
  if (!isatty(input_fd)) {
    opened = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) return {};
    input_fd = opened;
  }
  cursor_query found;
  {
    changed_modes quiet(input_fd, cursor_query_modes);
    if (quiet.in_force()) found = query_cursor_position(input_fd, output_fd);
  }
  if (opened >= 0) ::close(opened);
  return found;
}

}  // namespace kestrovan
