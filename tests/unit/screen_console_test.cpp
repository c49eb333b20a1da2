#include "console/screen_console.hpp"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forwarding_display.hpp"
#include "recording_display.hpp"
#include "test_site.hpp"

namespace kestrovan {
namespace {

using test_support::recording_display;
using test_support::test_site;
using calls = std::vector<std::string>;

// Each operation that shows something reaches the display between its begin
// and its end; the cursor is asked for only when text comes before the
// screen is cleared, within the operation.
TEST(ScreenConsole, EachOperationIsShownAsItEnds) {
  recording_display display(10, 5, {3, 4}, cursor_position{2, 1});
  screen_console console(display);
  console.clear_screen();
  EXPECT_EQ(display.taken(), (calls{"begin", "cleared 07", "end"}));
  console.set_colour(12, test_site);
  EXPECT_TRUE(display.taken().empty());
  console.show_text("ab");
  EXPECT_EQ(display.taken(), (calls{"begin", "cells 1,1 ab 0C", "end"}));
  console.show_line("cd");
  EXPECT_EQ(display.taken(), (calls{"begin", "cells 1,3 cd 0C", "line end", "end"}));
  console.hand_back();
  EXPECT_EQ(display.taken(), (calls{"begin", "handed back from 2,1 to the end", "hand back", "end"}));
}

TEST(ScreenConsole, TextBeforeAClearStartsWhereTheDisplaySaysAfterAll) {
  const struct {
    const char* name;
    std::optional<cursor_position> answer;
    calls shown;
  } cases[] = {
      {"no answer: the start holds", std::nullopt,
       {"begin", "cursor to start", "cells 3,4 Invalid 8C", "line end", "end"}},
      {"mid-screen", cursor_position{2, 1}, {"begin", "cursor to start", "cells 2,1 Invalid 8C", "line end", "end"}},
      {"the bottom row: the window makes room first", cursor_position{5, 1},
       {"begin", "cursor to start", "scrolled 07", "cursor 4,1", "cells 4,1 Invalid 8C", "scrolled 8C", "end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
      recording_display display(10, 5, {3, 4}, c.answer);
    screen_console console(display);
    console.set_colour(28, test_site);
    console.show_line("Invalid");
    EXPECT_EQ(display.taken(), c.shown);
    console.show_text("x");  // asked once only
    EXPECT_EQ(display.taken().at(1).substr(0, 5), "cells");
  }
}

// The report comes after the blanks went back, which go back once. A console
// that ends hands its display back, whoever did already: each display takes
// a second hand-back as nothing.
TEST(ScreenConsole, AbandonedThenHandedBack) {
  recording_display display(10, 5, {5, 1});
  {
    screen_console console(display);
    console.show_line("abc");
    display.taken();
    console.abandon_output();
    EXPECT_EQ(display.taken(), (calls{"begin", "handed back row 3 columns 4-10", "handed back row 4 columns 1-10", "abandon output", "end"}));
    console.hand_back();
    EXPECT_EQ(display.taken(), (calls{"begin", "hand back", "end"}));
  }
  EXPECT_EQ(display.taken(), (calls{"begin", "hand back", "end"}));
}

// A display whose cells fail (memory running out) while `failing` holds,
// each call recorded as recording_display records it.
class failing_display final : public test_support::forwarding_display {
 public:
  failing_display() : forwarding_display(recorded) {}

  void show_cells(int row, int column, std::string_view text, attribute colour) override {
    if (failing) throw std::bad_alloc();
    forwarding_display::show_cells(row, column, text, colour);
  }

  recording_display recorded{10, 5};
  bool failing = false;
};

// An operation that fails still ends on the display (which lets go of its
// turn there), so that the report and the hand-back after it begin their
// own.
TEST(ScreenConsole, AFailedOperationEndsAsWell) {
  failing_display display;
  screen_console console(display);
  console.clear_screen();
  display.recorded.taken();
  display.failing = true;
  EXPECT_THROW(console.show_line("abc"), std::bad_alloc);
  EXPECT_EQ(display.recorded.taken(), (calls{"begin", "end"}));
  display.failing = false;
  console.abandon_output();
  EXPECT_EQ(display.recorded.taken(), (calls{"begin", "handed back from 1,1 to the end", "abandon output", "end"}));
}

}  // namespace
}  // namespace kestrovan
