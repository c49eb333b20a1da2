#include "console/screen_console.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/session.hpp"
#include "recording_display.hpp"
#include "test_site.hpp"

namespace kestrovan {
namespace {

using test_support::recording_display;
using test_support::test_site;
using calls = std::vector<std::string>;

// A session for no terminal: it only keeps the interrupt keys off meanwhile.
constexpr int no_terminal = -1;

// Each operation reaches the display and ends with one flush; the cursor is
// asked for only when text comes before the screen is cleared.
TEST(ScreenConsole, EachOperationIsShownAsItEnds) {
  terminal_session session(no_terminal);
  recording_display display(10, 5, {3, 4}, cursor_position{2, 1});
  screen_console console(display, session);
  console.clear_screen();
  EXPECT_EQ(display.taken(), (calls{"cleared 07", "flush"}));
  console.set_colour(12, test_site);
  EXPECT_TRUE(display.taken().empty());
  console.show_text("ab");
  EXPECT_EQ(display.taken(), (calls{"cells 1,1 ab 0C", "flush"}));
  console.show_line("cd");
  EXPECT_EQ(display.taken(), (calls{"cells 1,3 cd 0C", "line end", "flush"}));
  console.hand_back();
  EXPECT_EQ(display.taken(), (calls{"given back from 2,1 to the end", "hand back"}));
}

TEST(ScreenConsole, TextBeforeAClearStartsWhereTheDisplaySaysAfterAll) {
  const struct {
    const char* name;
    std::optional<cursor_position> answer;
    calls shown;
  } cases[] = {
      {"no answer: the start holds", std::nullopt,
       {"cursor to start", "cells 3,4 Invalid 8C", "line end", "flush"}},
      {"mid-screen", cursor_position{2, 1}, {"cursor to start", "cells 2,1 Invalid 8C", "line end", "flush"}},
      {"the bottom row: the window makes room first", cursor_position{5, 1},
       {"cursor to start", "scrolled 07", "cursor 4,1", "cells 4,1 Invalid 8C", "scrolled 8C", "flush"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_session session(no_terminal);
    recording_display display(10, 5, {3, 4}, c.answer);
    screen_console console(display, session);
    console.set_colour(28, test_site);
    console.show_line("Invalid");
    EXPECT_EQ(display.taken(), c.shown);
    console.show_text("x");  // asked once only
    EXPECT_EQ(display.taken().front().substr(0, 5), "cells");
  }
}

// The report comes after the blanks went back, which go back once. A console
// that ends hands its display back, whoever did already: each display takes
// a second hand-back as nothing.
TEST(ScreenConsole, AbandonedThenHandedBack) {
  terminal_session session(no_terminal);
  recording_display display(10, 5, {5, 1});
  {
    screen_console console(display, session);
    console.show_line("abc");
    display.taken();
    console.abandon_output();
    EXPECT_EQ(display.taken(), (calls{"given back row 3 columns 4-10", "given back row 4 columns 1-10", "abandon output"}));
    console.hand_back();
    EXPECT_EQ(display.taken(), (calls{"hand back"}));
  }
  EXPECT_EQ(display.taken(), (calls{"hand back"}));
}

}  // namespace
}  // namespace kestrovan
