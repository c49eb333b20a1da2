#include "platform/session.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "console/screen_console.hpp"
#include "platform/posix/display.hpp"
#include "platform/posix/session.hpp"
#include "platform/posix/write_all.hpp"
#include "written_bytes.hpp"

namespace kestrovan {
namespace {

// Whatever standard output is, an interrupt key pressed during the run does
// not stop it, nor one pressed after the session ends, on the way to the
// exit. Only on a terminal is there anything to hand back on a stop or an
// end: redirected, those signals are left alone; they are the system's again
// once the session ends.
TEST(TerminalSession, IgnoresInterruptKeysAndHandlesStopsOnlyOnATerminal) {
  const auto disposition = [](int signal_number) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    return current.sa_handler;
  };
  const int interrupts[] = {SIGINT, SIGQUIT};
  const int stops_and_ends[] = {SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
  for (const int signal_number : interrupts) ASSERT_EQ(disposition(signal_number), SIG_DFL) << signal_number;
  for (const int signal_number : stops_and_ends) ASSERT_EQ(disposition(signal_number), SIG_DFL) << signal_number;
  for (const bool on_terminal : {false, true}) {
    SCOPED_TRACE(on_terminal ? "on a terminal" : "redirected");
    {
      written_bytes redirected;
      int master = -1;
      int slave = -1;
      if (on_terminal) {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      }
      std::optional<terminal_session> session;
      session.emplace(on_terminal ? slave : redirected.fd());
      for (const int signal_number : interrupts) EXPECT_EQ(disposition(signal_number), SIG_IGN) << signal_number;
      for (const int signal_number : stops_and_ends) {
        const auto handler = disposition(signal_number);
        EXPECT_EQ(handler != SIG_DFL && handler != SIG_IGN, on_terminal) << signal_number;
      }
      session.reset();
      if (on_terminal) {
        close(master);
        close(slave);
      }
      for (const int signal_number : interrupts) EXPECT_EQ(disposition(signal_number), SIG_IGN) << signal_number;
      for (const int signal_number : stops_and_ends) EXPECT_EQ(disposition(signal_number), SIG_DFL) << signal_number;
    }
  }
  for (const int signal_number : interrupts) signal(signal_number, SIG_DFL);
}

// The exit status of the child, or -1 when it did not end normally; a child
// that has not ended within the limit is killed.
int status_within(pid_t child, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

termios without_echo(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  return modes;
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The modes changed for a while are put back only where the run still has
// the terminal's foreground. A wait that ends after another process group
// has taken it (the shell, once the run was put in the background) leaves
// the modes that group has set, and drops none of its input.
TEST(ChangedModes, RestoresTheModesFoundOnlyInTheForeground) {
  enum outcome { modes_found = 10, modes_of_the_foreground, other_modes, not_set_up };
  for (const bool foreground_given_away : {false, true}) {
    SCOPED_TRACE(foreground_given_away ? "another group has the foreground" : "in the foreground");
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The child has the terminal as a run does: as its controlling terminal,
    // in the foreground. The modes are read through the master side, which
    // no job control restricts.
    const pid_t child = fork();
    if (child == 0) {
      if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(not_set_up);
      termios found{};
      if (tcgetattr(master, &found) != 0) _exit(not_set_up);
      const terminal_session session(slave);
      changed_modes changed(slave, without_echo);
      if (!changed.in_force()) _exit(not_set_up);
      termios theirs = found;
      cfmakeraw(&theirs);
      pid_t other = -1;
      if (foreground_given_away) {
        // A process group of its own that takes the foreground and sets its
        // modes, as a shell does.
        int given[2];
        int set[2];
        if (pipe(given) != 0 || pipe(set) != 0) _exit(not_set_up);
        other = fork();
        if (other == 0) {
          setpgid(0, 0);
          char byte = 0;
          if (read(given[0], &byte, 1) != 1 || tcsetattr(slave, TCSANOW, &theirs) != 0) _exit(1);
          if (write(set[1], &byte, 1) != 1) _exit(1);
          pause();
          _exit(0);
        }
        char byte = 0;
        if (other < 0 || (setpgid(other, other) != 0 && errno != EACCES) || tcsetpgrp(slave, other) != 0 ||
            write(given[1], &byte, 1) != 1 || read(set[0], &byte, 1) != 1) {
          _exit(not_set_up);
        }
      }
      changed.restore(TCSAFLUSH);
      termios after{};
      tcgetattr(master, &after);
      if (other > 0) kill(other, SIGKILL);
      if (same_modes(after, found)) _exit(foreground_given_away ? other_modes : modes_found);
      _exit(same_modes(after, theirs) ? modes_of_the_foreground : other_modes);
    }
    const int status = status_within(child, std::chrono::seconds(10));
    close(master);
    close(slave);
    EXPECT_EQ(status, foreground_given_away ? modes_of_the_foreground : modes_found);
  }
}

// A stop or an end that comes once the hand-back has gone out leaves the
// terminal handed back: nothing takes it again. The run leads its own
// session, where the system discards the stop: the session hands the
// terminal back for it and would take it again at once.
TEST(TerminalSession, AStopOrAnEndJustAfterTheHandBackLeavesItHandedBack) {
  for (const int signal_number : {SIGTSTP, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(master);
      if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(125);
      const terminal_session session(slave);
      {
        screen_route<terminal> console(slave, terminal_size{80, 25}, cursor_position{1, 1}, colour_depth::ansi);
        hold_screen(slave, terminal::take_sequence(25), terminal::hand_back_sequence);
        console.show_text("x");
        console.hand_back();
        raise(signal_number);
      }
      _exit(0);
    }
    close(slave);
    // Everything until the child has closed the terminal, 10 s at most.
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{master, POLLIN, 0};
      if (poll(&ready, 1, 100) == 0) continue;
      char bytes[256];
      const ssize_t got = read(master, bytes, sizeof bytes);
      if (got <= 0) break;
      shown.append(bytes, static_cast<std::size_t>(got));
    }
    status_within(child, std::chrono::seconds(1));
    close(master);
    const std::size_t hidden = shown.rfind("\033[?25l");
    const std::size_t visible = shown.rfind("\033[?25h");
    ASSERT_NE(hidden, std::string::npos) << shown;
    EXPECT_TRUE(visible != std::string::npos && visible > hidden) << "the cursor left hidden";
  }
}

}  // namespace
}  // namespace kestrovan
