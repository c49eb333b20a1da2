#include "platform/posix/stream_console.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "written_bytes.hpp"

namespace kestrovan {
namespace {

TEST(StreamConsole, PlainTextWithTheFitTestAndNoDeferredWrap) {
  written_bytes out;
  stream_console console(out.fd(), 10);
  console.set_colour(12);
  console.show_text("abcdefgh");
  console.show_text("ijk");              // room 2: a new line first
  console.show_text("lmnopqr");          // room 7: fills the line, on the same line
  console.show_line("");                 // column 11: only the line end
  console.show_text("0123456789abcdef");  // longer than W at column 1: one run
  console.show_line("x");
  EXPECT_EQ(out.taken(), "abcdefgh\r\nijklmnopqr\r\n0123456789abcdef\r\nx\r\n");
}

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
