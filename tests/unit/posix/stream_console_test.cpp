#include "platform/posix/stream_console.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "test_site.hpp"
#include "written_bytes.hpp"

namespace kestrovan {
namespace {

using test_support::test_site;

TEST(StreamConsole, ClearingGoesToTheScreenInTheCurrentColourOnly) {
  written_bytes out, screen;
  stream_console console(out.fd(), 80, dup(screen.fd()));  // the console owns the screen descriptor
  console.show_text("ab");
  console.clear_screen();
  console.set_colour(11, test_site);
  console.clear_screen();
  console.show_line("c");  // the stream column is not reset by clearing
  EXPECT_EQ(screen.taken(), "\033[0;37;40m\033[2J\033[H\033[0m\033[0;96;40m\033[2J\033[H\033[0m");
  EXPECT_EQ(out.taken(), "abc\r\n");
}

// On either route an interrupt key pressed during the run does not stop it,
// and the keys work again once the console is handed back. Only on a
// terminal is there anything to hand back on a stop or an end: redirected,
// those signals are left alone.
TEST(StreamConsole, IgnoresInterruptKeysAndHandlesStopsOnlyOnATerminal) {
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
      written_bytes out;
      stream_console console(out.fd(), 80, -1, colour_depth::ansi, on_terminal);
      for (const int signal_number : interrupts) EXPECT_EQ(disposition(signal_number), SIG_IGN) << signal_number;
      for (const int signal_number : stops_and_ends) {
        const auto handler = disposition(signal_number);
        EXPECT_EQ(handler != SIG_DFL && handler != SIG_IGN, on_terminal) << signal_number;
      }
      console.hand_back();
      for (const int signal_number : interrupts) EXPECT_EQ(disposition(signal_number), SIG_DFL) << signal_number;
      for (const int signal_number : stops_and_ends) EXPECT_EQ(disposition(signal_number), SIG_DFL) << signal_number;
    }
    EXPECT_EQ(disposition(SIGINT), SIG_DFL);
  }
}

}  // namespace
}  // namespace kestrovan
