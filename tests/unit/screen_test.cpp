/*
 * Runs a screen against a recording_display, which notes what it is asked to show as strings, and
 * checks that log along with the cursor and attribute the screen reports. The tests are mostly
 * tables whose rows pair a starting cursor and some operations with the expected log. A fresh
 * display and screen are built for each table row, so no cursor, colour or log carries over.
 * Reading the log with taken() also empties it, so a check sees only the calls made since the
 * previous one.
 */
#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "errors/fatal_error.hpp"
#include "recording_display.hpp"
#include "test_site.hpp"

namespace kestrovan {
namespace {

using test_support::test_site;

using test_support::recording_display;

// Borrows the recorder's own formatting, so expected strings cannot differ from the log in digits
// or letter case.
std::string hex(attribute colour) { return recording_display::hex(colour); }

// The count must not be negative: the cast would turn -1 into a huge size and the string
// constructor would throw.
std::string xs(int count) { return std::string(static_cast<std::size_t>(count), 'x'); }

// The room on a row is W - column + 1, so column 60 of 80 leaves 21 and column 81 leaves 0. A text
// longer than the room moves to a new line first, unless it already starts in column 1; there it
// is cut into pieces of W.
TEST(Screen, FitTestAndDeferredWrap) {
  const struct {
    int column;  // where the cursor stands on row 5 of 80 x 25 before show_text
    int length;  // of the text, all 'x'
    std::vector<std::string> calls;
    int end_row;  // the cursor afterwards
    int end_column;
  } cases[] = {
      {60, 30, {"line end", "cells 6,1 " + xs(30) + " 07"}, 6, 31},  // room 21 < 30: a new line first
      {51, 30, {"cells 5,51 " + xs(30) + " 07"}, 5, 81},              // exactly the room: the cursor at W + 1
      {81, 0, {}, 5, 81},                                              // an empty text never starts a new line
      {81, 1, {"line end", "cells 6,1 x 07"}, 6, 2},                   // the wrap deferred from column W
      {1, 80, {"cells 5,1 " + xs(80) + " 07"}, 5, 81},                 // a whole row from column 1
      {1, 81, {"cells 5,1 " + xs(80) + " 07", "line end", "cells 6,1 x 07"}, 6, 2},  // no line end first
      {10, 100, {"line end", "cells 6,1 " + xs(80) + " 07", "line end", "cells 7,1 " + xs(20) + " 07"}, 7, 21},
      {80, 1, {"cells 5,80 x 07"}, 5, 81},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + ", length " + std::to_string(c.length));
    recording_display display;
    screen s(80, 25, {5, c.column}, display);
    s.show_text(xs(c.length));
    // Comparing the whole log also catches an extra call or a changed order, which the cursor
    // alone would not show.
    EXPECT_EQ(display.taken(), c.calls);
    EXPECT_EQ(s.cursor_row(), c.end_row);
    EXPECT_EQ(s.cursor_column(), c.end_column);
  }
}

// Rows 1 to 4 of a screen of 10 x 5 are the text window; row 5 is never
// shown on.
TEST(Screen, LinesAndScrolling) {
  const struct {
    const char* name;
    cursor_position start;
    // Takes the screen by reference, because the checks after the run read the cursor of that same
    // screen.
    std::function<void(screen&)> run;
    std::vector<std::string> calls;
    cursor_position end;
  } cases[] = {
      {"a text of exactly the room, then a line end, uses one row", {1, 1},
       [](screen& s) {
         // Ten characters leave the cursor in column 11 of row 1, so the line end goes to row 2
         // and no empty row appears between.
         s.show_text("abcdefghij");
         s.line_end();
         s.show_text("k");
       },
       {"cells 1,1 abcdefghij 07", "line end", "cells 2,1 k 07"}, {2, 2}},
      {"an empty line at column 1 leaves an empty row", {3, 1},
       [](screen& s) {
         s.line_end();
         s.show_text("z");
       },
       {"line end", "cells 4,1 z 07"}, {4, 2}},
      {"a line end on the last row of the window scrolls it in the current colour", {1, 1},
       [](screen& s) {
         s.set_colour(12, test_site);
         s.clear_screen();
         // The colour changes after the clear, so the scrolls must show 03; a screen that kept the
         // clearing colour would log 0C.
         s.set_colour(3, test_site);
         // Five lines in a window of four rows: the line ends after "four" and "five" each scroll,
         // and the cursor stays on row 4.
         for (const char* line : {"one", "two", "three", "four", "five"}) {
           s.show_text(line);
           s.line_end();
         }
       },
       {"cleared 0C", "cells 1,1 one 03", "line end", "cells 2,1 two 03", "line end", "cells 3,1 three 03", "line end",
        "cells 4,1 four 03", "scrolled 03", "cells 4,1 five 03", "scrolled 03"},
       {4, 1}},
      {"a wrap on the last row of the window scrolls", {4, 7},
       [](screen& s) { s.show_text("abcdef"); },
       {"scrolled 07", "cells 4,1 abcdef 07"}, {4, 7}},
      {"a wrap within a word on the last row", {4, 1},
       [](screen& s) { s.show_text("abcdefghijklm"); },
       {"cells 4,1 abcdefghij 07", "scrolled 07", "cells 4,1 klm 07"}, {4, 4}},
      {"a start on the bottom row scrolls in light grey and keeps the column", {5, 4},
       [](screen& s) {
         // Colour 28 is set before any text, yet the scroll that makes room is logged as 07 and
         // only the cells carry 8C.
         s.set_colour(28, test_site);
         s.show_text("ab");
       },
       {"scrolled 07", "cursor 4,4", "cells 4,4 ab 8C"}, {4, 6}},
      {"clearing blanks in the current colour and homes the cursor", {3, 6},
       [](screen& s) {
         s.show_text("text");
         s.set_colour(10, test_site);
         s.clear_screen();
       },
       {"cells 3,6 text 07", "cleared 0A"}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recording_display display;
    screen s(10, 5, c.start, display);
    c.run(s);
    EXPECT_EQ(display.taken(), c.calls);
    EXPECT_EQ(s.cursor_row(), c.end.row);
    EXPECT_EQ(s.cursor_column(), c.end.column);
  }
}

// Numbers 0 to 15 are the attribute itself; 16 to 31 set bit 7 and keep the low four bits, so 28 =
// 16 + 12 gives 0x80 + 0x0C = 0x8C. Bits 4 to 6, the background, stay zero.
TEST(Screen, ColourNumbersGiveAttributesOnBlack) {
  const struct {
    int colour;
    attribute expected;
  } cases[] = {{28, 0x8C}, {12, 0x0C}, {8, 0x08}, {13, 0x0D}, {11, 0x0B}, {3, 0x03},
               {10, 0x0A}, {0, 0x00}, {15, 0x0F}, {16, 0x80}, {31, 0x8F}, {7, 0x07}};
  for (const auto& c : cases) {
    recording_display display;
    screen s(80, 25, {1, 1}, display);
    s.set_colour(c.colour, test_site);
    EXPECT_EQ(s.current_attribute(), c.expected) << c.colour;
    EXPECT_TRUE(display.taken().empty()) << c.colour;  // nothing shows until text comes
    s.show_text("q");
    EXPECT_EQ(display.taken(), std::vector<std::string>{"cells 1,1 q " + hex(c.expected)}) << c.colour;
  }
}

TEST(Screen, ColourOutsideRangeIsIllegalFunctionCall) {
  // -1 and 32 lie just outside the accepted range of 0 to 31.
  for (const int colour : {-1, 32, 255}) {
    recording_display display;
    screen s(80, 25, {1, 1}, display);
    constexpr call_site call{0x0123};
    // A plain try block rather than EXPECT_THROW, because the error number and location of the
    // caught exception are checked too.
    try {
      s.set_colour(colour, call);
      ADD_FAILURE() << colour;
    } catch (const fatal_error& failure) {
      EXPECT_EQ(failure.error_number(), error_number::illegal_function_call);
      EXPECT_EQ(failure.location(), (error_location{0x1A5C, 0x0123}));  // the caller's place, not the console's
    }
    // A refused colour leaves the starting attribute in place.
    EXPECT_EQ(s.current_attribute(), 0x07);
  }
}

// On a screen of 10 x 5 (text window rows 1 to 4): what a run blanked and
// wrote nothing into goes back to the user's colours; the rows it found keep
// what they held.
TEST(Screen, HandsBackTheBlanksThatNothingWasWrittenInto) {
  const struct {
    const char* name;
    cursor_position start;  // where the cursor was found
    std::function<void(screen&)> run;
    // Holds only what the first hand-back logs, not the calls made by the run.
    std::vector<std::string> handed_back;
  } cases[] = {
      {"cleared, ended with a line end", {3, 5},
       [](screen& s) {
         // After a clear, one range from the cursor to the end is handed back; the rest of row 1
         // behind "ab" is not part of it.
         s.clear_screen();
         s.show_text("ab");
         s.line_end();
       },
       {"handed back from 2,1 to the end"}},
      {"cleared, ended inside a row", {3, 5},
       [](screen& s) {
         s.clear_screen();
         s.show_text("ab");
       },
       {"handed back from 1,3 to the end"}},
      {"cleared, ended in column W + 1", {3, 5},
       [](screen& s) {
         s.clear_screen();
         // Ten characters put the cursor in column 11, which is no cell, so the range starts at
         // 2,1.
         s.show_text("0123456789");
       },
       {"handed back from 2,1 to the end"}},
      {"cleared, then scrolled", {3, 5},
       [](screen& s) {
         s.clear_screen();
         for (int line = 0; line < 6; ++line) {
           s.show_text("x");
           s.line_end();
         }
       },
       {"handed back from 4,1 to the end"}},
      {"scrolled, then cleared", {5, 1},
       [](screen& s) {
         s.show_text("ab");
         s.line_end();
         // The clear replaces what was noted about scrolled-in rows: a single range from the
         // cursor remains, with no separate row entries.
         s.clear_screen();
         s.show_text("x");
       },
       {"handed back from 1,2 to the end"}},
      {"a line below the cursor, nothing scrolled", {2, 1},
       [](screen& s) {
         // Nothing was cleared or scrolled in, so there are no blanks of the run's own to return.
         s.show_text("abc");
         s.line_end();
       },
       {}},
      {"from the bottom row: two rows scrolled in", {5, 1},
       [](screen& s) {
         // Making room scrolls in one row, and "abc" fills its columns 1 to 3. The line end
         // scrolls in a second and moves the first up to row 3, which leaves columns 4-10 there
         // and all of row 4.
         s.show_text("abc");
         s.line_end();
       },
       {"handed back row 3 columns 4-10", "handed back row 4 columns 1-10"}},
      {"from the bottom row in column 4", {5, 4}, [](screen& s) { s.show_text("ab"); },
       {"handed back row 4 columns 1-3", "handed back row 4 columns 6-10"}},
      {"from the bottom row in column 2, up to column W - 1", {5, 2}, [](screen& s) { s.show_text("abcdefgh"); },
       {"handed back row 4 columns 1-1", "handed back row 4 columns 10-10"}},
      {"from the last row of the window: the row found keeps its end", {4, 1},
       [](screen& s) {
         // The text goes into a row that was already there, so after the scroll only the new row 4
         // is handed back.
         s.show_text("abc");
         s.line_end();
       },
       {"handed back row 4 columns 1-10"}},
      {"a text wider than the window", {5, 1}, [](screen& s) { s.show_text(std::string(15, 'w')); },
       {"handed back row 4 columns 6-10"}},
      {"more rows scrolled in than the window holds", {5, 1},
       [](screen& s) {
         // Seven rows scroll in, one to make room and six for the line ends, but only the four
         // still in the window may be named.
         for (int line = 0; line < 6; ++line) s.line_end();
       },
       {"handed back row 1 columns 1-10", "handed back row 2 columns 1-10", "handed back row 3 columns 1-10",
        "handed back row 4 columns 1-10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recording_display display;
    screen s(10, 5, c.start, display);
    c.run(s);
    // Drops the calls of the run, so that the next check sees the hand-back alone.
    display.taken();
    s.hand_back_blanks();
    EXPECT_EQ(display.taken(), c.handed_back);
    s.hand_back_blanks();  // once only
    EXPECT_TRUE(display.taken().empty());
  }
}

// The most a terminal can report is 65535 by 65535: the screen keeps no cell
// of it, and its rows times columns pass INT_MAX.
TEST(Screen, HugeTerminal) {
  recording_display display;
  // 65535 times 65535 is 4294836225, beyond the 2147483647 of a 32-bit int. The start on the
  // bottom row moves to row 65534, where column 65534 leaves room for two characters.
  screen s(65535, 65535, {65535, 65534}, display);
  s.set_colour(28, test_site);
  s.show_text("ab");  // exactly the room of the last window row
  // Column W + 1 is one more than 16 bits can hold, so a cursor kept in 16 bits would wrap to 0
  // here.
  EXPECT_EQ(s.cursor_column(), 65536);
  s.line_end();
  // "ab" reached the right edge of its row, so only the columns before it are blank there,
  // followed by the whole row scrolled in by the line end.
  s.hand_back_blanks();
  EXPECT_EQ(display.taken(), (std::vector<std::string>{"scrolled 07", "cursor 65534,65534", "cells 65534,65534 ab 8C",
                                                       "scrolled 8C", "handed back row 65533 columns 1-65533",
                                                       "handed back row 65534 columns 1-65535"}));
}

}  // namespace
}  // namespace kestrovan
