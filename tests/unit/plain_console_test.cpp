#include "console/plain_console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_site.hpp"

namespace kestrovan {
namespace {

using test_support::test_site;

// The plain route over a byte sink that keeps each write apart, and a screen
// beside it when `has_screen`.
class recording_route final : public plain_console {
 public:
  explicit recording_route(int width, bool has_screen = true) : plain_console(width), has_screen_(has_screen) {}

  std::vector<std::string> writes;
  std::vector<std::string> screen;

 private:
  void write(std::string_view bytes) noexcept override { writes.emplace_back(bytes); }
  bool clear(attribute blank) override {
    if (has_screen_) screen.push_back("cleared " + std::to_string(blank));
    return has_screen_;
  }
  void hand_back_screen() noexcept override { screen.emplace_back("handed back"); }

  bool has_screen_;
};

// One write per operation, with the screen's fit test and no deferred wrap.
TEST(PlainConsole, PlainTextWithTheFitTestAndNoDeferredWrap) {
  recording_route route(10);
  route.show_text("abcdefgh");
  route.show_text("ijk");               // room 2: a new line first
  route.show_text("lmnopqr");           // room 7: fills the line, on the same line
  route.show_line("");                  // column 11: only the line end
  route.show_text("0123456789abcdef");  // longer than W at column 1: one run
  route.show_line("x");                 // the stream column is past W: a new line first
  route.show_line("");
  EXPECT_EQ(route.writes, (std::vector<std::string>{"abcdefgh", "\r\nijk", "lmnopqr", "\r\n", "0123456789abcdef",
                                                    "\r\nx\r\n", "\r\n"}));
}

// Colours and clearing act on the screen beside, never on the bytes; the
// screen is handed back only when the run cleared it.
TEST(PlainConsole, ClearingReachesTheScreenOnly) {
  recording_route route(80);
  route.show_text("ab");
  route.set_colour(11, test_site);
  route.clear_screen();
  route.show_line("c");  // the stream column is not reset by clearing
  EXPECT_EQ(route.writes, (std::vector<std::string>{"ab", "c\r\n"}));
  route.hand_back();
  route.hand_back();
  EXPECT_EQ(route.screen, (std::vector<std::string>{"cleared 11", "handed back"}));

  recording_route not_cleared(80);
  not_cleared.show_line("refused");
  not_cleared.hand_back();
  EXPECT_TRUE(not_cleared.screen.empty());

  recording_route no_screen(80, false);
  no_screen.clear_screen();
  no_screen.hand_back();
  EXPECT_TRUE(no_screen.screen.empty());
}

TEST(PlainConsole, ColourOutsideRangeIsIllegalFunctionCall) {
  recording_route route(80);
  EXPECT_THROW(route.set_colour(32, test_site), fatal_error);
}

}  // namespace
}  // namespace kestrovan
