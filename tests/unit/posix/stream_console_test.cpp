#include "platform/posix/stream_console.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "written_bytes.hpp"

namespace kestrovan {
namespace {

TEST(StreamConsole, ClearingGoesToTheScreenInTheCurrentColourOnly) {
  written_bytes out, screen;
  stream_console console(out.fd(), 80, dup(screen.fd()));  // the console owns the screen descriptor
  console.show_text("ab");
  console.clear_screen();
  console.set_colour(11);
  console.clear_screen();
  console.show_line("c");  // the stream column is not reset by clearing
  EXPECT_EQ(screen.taken(), "\033[0;37;40m\033[2J\033[H\033[0m\033[0;96;40m\033[2J\033[H\033[0m");
  EXPECT_EQ(out.taken(), "abc\r\n");
}

// With output redirected too, an interrupt key pressed during the run does
// not stop it; the keys work again once the console is handed back.
TEST(StreamConsole, IgnoresInterruptKeysUntilHandedBack) {
  const auto disposition = [](int signal_number) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    return current.sa_handler;
  };
  ASSERT_EQ(disposition(SIGINT), SIG_DFL);
  {
    written_bytes out;
    stream_console console(out.fd());
    EXPECT_EQ(disposition(SIGINT), SIG_IGN);
    EXPECT_EQ(disposition(SIGQUIT), SIG_IGN);
    console.hand_back();
    EXPECT_EQ(disposition(SIGINT), SIG_DFL);
    EXPECT_EQ(disposition(SIGQUIT), SIG_DFL);
  }
  EXPECT_EQ(disposition(SIGINT), SIG_DFL);
}

}  // namespace
}  // namespace kestrovan
