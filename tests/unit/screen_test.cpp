#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "errors/fatal_error.hpp"
#include "test_site.hpp"

namespace kestrovan {
namespace {

using test_support::test_site;

// The characters of one row, as a text.
std::string row_text(const screen& s, int row) {
  std::string text;
  for (int column = 1; column <= s.width(); ++column) text += s.at(row, column).character;
  return text;
}

TEST(Screen, FitTestAndDeferredWrap) {
  const struct {
    int column;       // where the cursor stands before show_text
    int length;       // of the text, all 'x'
    int first_row;    // where the first character lands
    int first_column;
    int end_row;      // the cursor afterwards
    int end_column;
  } cases[] = {
      {60, 30, 6, 1, 6, 31},   // room 21 < 30: a new line first
      {51, 30, 5, 51, 5, 81},  // exactly the room: same line, cursor at W + 1
      {81, 0, 0, 0, 5, 81},    // an empty text never starts a new line
      {81, 1, 6, 1, 6, 2},     // the wrap deferred from column W happens now
      {1, 80, 5, 1, 5, 81},    // a whole row from column 1
      {1, 81, 5, 1, 6, 2},     // longer than W at column 1: no line end first
      {10, 100, 6, 1, 7, 21},  // too long for the room: new line, then rows filled
      {80, 1, 5, 80, 5, 81},
  };
  for (const auto& c : cases) {
    screen s(80, 25, 5, c.column);
    s.show_text(std::string(static_cast<std::size_t>(c.length), 'x'));
    EXPECT_EQ(s.cursor_row(), c.end_row) << c.column << " " << c.length;
    EXPECT_EQ(s.cursor_column(), c.end_column) << c.column << " " << c.length;
    if (c.length > 0) {
      EXPECT_EQ(s.at(c.first_row, c.first_column).character, 'x') << c.column << " " << c.length;
    }
  }
}

TEST(Screen, TextOfExactlyTheRoomThenLineEndUsesOneRow) {
  screen s(80, 25, 1, 1);
  s.show_text(std::string(80, 'a'));
  s.line_end();
  s.show_text("b");
  EXPECT_EQ(row_text(s, 1), std::string(80, 'a'));
  EXPECT_EQ(s.at(2, 1).character, 'b');
  EXPECT_EQ(s.cursor_row(), 2);
  EXPECT_EQ(s.cursor_column(), 2);
}

TEST(Screen, EmptyLineAtColumnOneLeavesAnEmptyRow) {
  screen s(80, 25, 3, 1);
  s.line_end();
  s.show_text("z");
  EXPECT_EQ(row_text(s, 3), std::string(80, ' '));
  EXPECT_EQ(s.at(4, 1).character, 'z');
}

TEST(Screen, LineEndOnLastWindowRowScrollsTheWindowOnly) {
  screen s(10, 5, 1, 1);
  s.set_colour(12, test_site);
  s.clear_screen();  // every row, the bottom one too, blank in 0C
  s.set_colour(3, test_site);
  for (const char* line : {"one", "two", "three", "four", "five"}) {
    s.show_text(line);
    s.line_end();
  }
  EXPECT_EQ(row_text(s, 1), "three     ");
  EXPECT_EQ(row_text(s, 2), "four      ");
  EXPECT_EQ(row_text(s, 3), "five      ");
  EXPECT_EQ(row_text(s, 4), "          ");
  EXPECT_EQ(s.at(4, 1).colour, 0x03);  // the blank row takes the current attribute
  EXPECT_EQ(row_text(s, 5), "          ");
  EXPECT_EQ(s.at(5, 1).colour, 0x0C);  // the bottom row is never touched
  EXPECT_EQ(s.cursor_row(), 4);
  EXPECT_EQ(s.cursor_column(), 1);
}

TEST(Screen, WrapOnLastWindowRowScrolls) {
  screen s(4, 3, 2, 1);
  s.show_text("abcdef");
  EXPECT_EQ(row_text(s, 1), "abcd");
  EXPECT_EQ(row_text(s, 2), "ef  ");
  EXPECT_EQ(s.cursor_row(), 2);
  EXPECT_EQ(s.cursor_column(), 3);
}

TEST(Screen, StartOnBottomRowScrollsAndKeepsTheColumn) {
  screen s(10, 5, 5, 4);
  EXPECT_EQ(s.cursor_row(), 4);
  EXPECT_EQ(s.cursor_column(), 4);
  s.set_colour(28, test_site);
  s.show_text("ab");
  EXPECT_EQ(row_text(s, 4), "   ab     ");
  EXPECT_EQ(s.at(4, 4).colour, 0x8C);
  EXPECT_EQ(row_text(s, 5), "          ");
}

TEST(Screen, ClearingBlanksAllRowsAndHomesTheCursor) {
  screen s(80, 25, 10, 40);
  s.show_text("text");
  s.clear_screen();
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(s.at(row, column), (cell{' ', 0x07})) << row;
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_column(), 1);
}

TEST(Screen, ColourNumbersGiveAttributesOnBlack) {
  const struct {
    int colour;
    attribute expected;
  } cases[] = {{28, 0x8C}, {12, 0x0C}, {8, 0x08}, {13, 0x0D}, {11, 0x0B}, {3, 0x03},
               {10, 0x0A}, {0, 0x00}, {15, 0x0F}, {16, 0x80}, {31, 0x8F}, {7, 0x07}};
  for (const auto& c : cases) {
    screen s(80, 25, 1, 1);
    s.set_colour(c.colour, test_site);
    EXPECT_EQ(s.current_attribute(), c.expected) << c.colour;
    EXPECT_EQ(s.cursor_column(), 1);
    s.show_text("q");
    EXPECT_EQ(s.at(1, 1).colour, c.expected) << c.colour;
  }
}

TEST(Screen, ColourOutsideRangeIsIllegalFunctionCall) {
  for (const int colour : {-1, 32, 255}) {
    screen s(80, 25, 1, 1);
    constexpr call_site call{0x0123};
    try {
      s.set_colour(colour, call);
      ADD_FAILURE() << colour;
    } catch (const fatal_error& failure) {
      EXPECT_EQ(failure.error_number(), error_number::illegal_function_call);
      EXPECT_EQ(failure.location(), (error_location{0x1A5C, 0x0123}));  // the caller's place, not the console's
    }
    EXPECT_EQ(s.current_attribute(), 0x07);
  }
}

}  // namespace
}  // namespace kestrovan
