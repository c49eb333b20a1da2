#include "platform/key_wait.hpp"

#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/posix/key_wait.hpp"
#include "platform/posix/session.hpp"
#include "platform/posix/sleep_whole.hpp"
#include "platform/posix/terminal_device.hpp"
#include "platform/posix/write_all.hpp"

namespace kestrovan {
namespace {

// One read of whatever is there; false at end of input or on an error.
bool read_some(int fd) noexcept {
  char bytes[64];
  for (;;) {
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    if (got > 0) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

bool more_within(int fd, std::chrono::milliseconds drain) noexcept {
  pollfd ready{fd, POLLIN, 0};
  for (;;) {
    const int count = ::poll(&ready, 1, static_cast<int>(drain.count()));
    if (count < 0 && errno == EINTR) continue;
    return count > 0 && (ready.revents & POLLIN) != 0;
  }
}

// Non-canonical, no echo, one byte at a time. The interrupt keys (Ctrl-C,
// Ctrl-\\) send no signal: they are keys like any other, and the wait cannot
// be left in a way that skips the hand-back of the console. The suspend key
// stops the run as a stop from outside does. Without IXON and IEXTEN,
// Ctrl-S, Ctrl-Q and Ctrl-V reach the wait too.
termios key_modes(termios modes) noexcept {
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  modes.c_cc[VINTR] = static_cast<cc_t>(_POSIX_VDISABLE);
  modes.c_cc[VQUIT] = static_cast<cc_t>(_POSIX_VDISABLE);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

}  // namespace

bool input_before_continue(int fd, int continues) noexcept {
  if (fd < 0 || fd >= FD_SETSIZE) return true;
  // The session's signals wait until pselect lets them in, all at once with
  // the wait: a continue between the test and the wait would otherwise go
  // unseen.
  sigset_t previous;
  const sigset_t set = session_signals();
  sigprocmask(SIG_BLOCK, &set, &previous);
  bool input = false;
  while (continue_count() == continues) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    const int ready = pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &previous);
    if (ready > 0 || (ready < 0 && errno != EINTR)) {
      input = true;
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return input;
}

bool user_at_console(const key_wait_channel& channel) noexcept {
  return isatty(channel.input_fd) == 1 && isatty(channel.output_fd) == 1 && in_foreground(channel.input_fd);
}

void wait_for_key(const key_wait_channel& channel) noexcept {
  // The key modes go on before the prompt: a key typed once the prompt shows
  // is not echoed onto the report.
  changed_modes waiting(channel.input_fd, key_modes);
  // After a stop and a continue the shell has had the terminal meanwhile:
  // the prompt again, on a line of its own, and the wait anew. Continued in
  // the background, the run shows nothing and stops again, as a read would
  // stop it, until the shell gives it the terminal.
  for (;;) {
    if (!in_foreground(channel.input_fd)) {
      if (wait_for_foreground(channel.input_fd)) continue;
      break;
    }
    const int continues = continue_count();
    line_left_open(channel.output_fd, key_wait_prompt);
    sleep_whole(::nanosleep, channel.pause.count());
    // A stop and a continue in the pause: the prompt again, or nothing from
    // the background, where even the flush would stop the run.
    if (continue_count() != continues) continue;
    tcflush(channel.input_fd, TCIFLUSH);
    // When the modes cannot be set, no key is awaited: with echo and line
    // editing on, the wait would need Enter and would show the key.
    if (!waiting.in_force()) break;
    if (!input_before_continue(channel.input_fd, continues)) continue;
    if (read_some(channel.input_fd)) {
      while (more_within(channel.input_fd, channel.drain) && read_some(channel.input_fd)) {
      }
    }
    break;
  }
  line_left_open(-1);
  // TCSAFLUSH also drops any byte of the key that came after the drain.
  waiting.restore(TCSAFLUSH);
  if (in_foreground(channel.input_fd)) write_all(channel.output_fd, "\r\n");
}

}  // namespace kestrovan
