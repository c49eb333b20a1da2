#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// A display that notes only what the screen gives back.
class given_back_cells final : public screen_display {
 public:
  void show_cleared(attribute) override {}
  void show_cells(int, int, std::string_view, attribute) override {}
  void show_line_end(bool, attribute) override {}
  void show_cursor_placed(int, int) override {}
  void show_given_back(int row, int first_column, int last_column) override {
    noted.push_back("row " + std::to_string(row) + " columns " + std::to_string(first_column) + "-" +
                    std::to_string(last_column));
  }
  void show_given_back_to_end(int row, int column) override {
    noted.push_back("from " + std::to_string(row) + "," + std::to_string(column) + " to the end");
  }
  std::vector<std::string> noted;
};

// On a screen of 10 x 5 (text window rows 1 to 4): what a run blanked and
// wrote nothing into goes back to the user's colours; the rows it found keep
// what they held.
TEST(Screen, GivesBackTheBlanksThatNothingWasWrittenInto) {
  const struct {
    const char* name;
    int row, column;  // where the cursor was found
    std::function<void(screen&)> run;
    std::vector<std::string> given_back;
  } cases[] = {
      {"cleared, ended with a line end", 3, 5,
       [](screen& s) {
         s.clear_screen();
         s.show_text("ab");
         s.line_end();
       },
       {"from 2,1 to the end"}},
      {"cleared, ended inside a row", 3, 5,
       [](screen& s) {
         s.clear_screen();
         s.show_text("ab");
       },
       {"from 1,3 to the end"}},
      {"cleared, ended in column W + 1", 3, 5,
       [](screen& s) {
         s.clear_screen();
         s.show_text("0123456789");
       },
       {"from 2,1 to the end"}},
      {"cleared, then scrolled", 3, 5,
       [](screen& s) {
         s.clear_screen();
         for (int line = 0; line < 6; ++line) {
           s.show_text("x");
           s.line_end();
         }
       },
       {"from 4,1 to the end"}},
      {"scrolled, then cleared", 5, 1,
       [](screen& s) {
         s.show_text("ab");
         s.line_end();
         s.clear_screen();
         s.show_text("x");
       },
       {"from 1,2 to the end"}},
      {"a line below the cursor, nothing scrolled", 2, 1,
       [](screen& s) {
         s.show_text("abc");
         s.line_end();
       },
       {}},
      {"from the bottom row: two rows scrolled in", 5, 1,
       [](screen& s) {
         s.show_text("abc");
         s.line_end();
       },
       {"row 3 columns 4-10", "row 4 columns 1-10"}},
      {"from the bottom row in column 4", 5, 4, [](screen& s) { s.show_text("ab"); },
       {"row 4 columns 1-3", "row 4 columns 6-10"}},
      {"from the last row of the window: the row found keeps its end", 4, 1,
       [](screen& s) {
         s.show_text("abc");
         s.line_end();
       },
       {"row 4 columns 1-10"}},
      {"a text wider than the window", 5, 1, [](screen& s) { s.show_text(std::string(15, 'w')); },
       {"row 4 columns 6-10"}},
      {"more rows scrolled in than the window holds", 5, 1,
       [](screen& s) {
         for (int line = 0; line < 6; ++line) s.line_end();
       },
       {"row 1 columns 1-10", "row 2 columns 1-10", "row 3 columns 1-10", "row 4 columns 1-10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    given_back_cells display;
    screen s(10, 5, c.row, c.column, &display);
    c.run(s);
    s.give_back_blanks();
    EXPECT_EQ(display.noted, c.given_back);
    display.noted.clear();
    s.give_back_blanks();  // once only
    EXPECT_TRUE(display.noted.empty());
  }
}

}  // namespace
}  // namespace kestrovan
