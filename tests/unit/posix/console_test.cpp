#include "platform/posix/console.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "test_site.hpp"
#include "written_bytes.hpp"

namespace kestrovan {
namespace {

using test_support::test_site;

// The screen is cleared in the current colour; at the hand-back what is
// still blank from the terminal's cursor on goes back to its own colours.
TEST(PlainRoute, ClearingGoesToTheScreenInTheCurrentColourOnly) {
  written_bytes out, screen;
  plain_route console(out.fd(), 80, dup(screen.fd()));  // the console owns the screen descriptor
  console.show_text("ab");
  console.clear_screen();
  console.set_colour(11, test_site);
  console.clear_screen();
  console.show_line("c");  // the stream column is not reset by clearing
  EXPECT_EQ(screen.taken(), "\033[0;37;40m\033[2J\033[H\033[0m\033[0;96;40m\033[2J\033[H\033[0m");
  EXPECT_EQ(out.taken(), "abc\r\n");
  console.hand_back();
  EXPECT_EQ(screen.taken(), "\033[0m\033[J");
  EXPECT_EQ(out.taken(), "");

  plain_route not_cleared(out.fd(), 80, dup(screen.fd()));
  not_cleared.show_line("refused");
  not_cleared.hand_back();
  EXPECT_EQ(screen.taken(), "");
}

}  // namespace
}  // namespace kestrovan
