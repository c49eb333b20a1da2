/*
 * Checks how a command tail becomes the two parameter texts of a run, and which tails are refused.
 * The arguments are joined into a tail by command_tail, command_line_text normalises a tail, and
 * take_parameters cuts out the texts or returns nothing. The cut texts then go through
 * read_number, because a text can be taken without error and still fail as a number.
 */
#include "cmdline/parameters.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cmdline/read_number.hpp"
#include "errors/fatal_error.hpp"
#include "test_site.hpp"

namespace kestrovan {
namespace {

using namespace std::string_literals;
using test_support::test_site;

// Zero marks a row whose maximum reads without an error, so no row can expect error number zero.
constexpr error_number no_error{};

struct command_line_case {
  std::string typed;  // after the program's name
  std::string mode_parameter;
  std::string maximum_fighter_count;
  double mode;  // the two texts read as numbers
  // Not compared when maximum_error is set; the 0 in those rows is only a filler.
  double maximum;
  error_number maximum_error = no_error;  // the fatal error of reading the maximum
};

TEST(TakeParameters, CutsBothTextsOutOfTheCommandLine) {
  // The mode is at most three characters from position 3, and the maximum is everything after the
  // first "M:". So "X:12345 M:7" gives "123" and "7", while in "X:10M:99" the M of the marker also
  // falls into the mode, "10M", which reads as 10.
  const command_line_case cases[] = {
      {"X:1 M:500", "1", "500", 1, 500},
      {"  x:2 m:1000  ", "2", "1000  ", 2, 1000},
      {"M:500", "500", "500", 500, 500},
      {"X:10M:99", "10M", "99", 10, 99},
      {"X:1 M:", "1", "", 1, 0},
      {"X:1 M:12 34", "1", "12 34", 1, 1234},
      {"X:1 M:100 E2", "1", "100 E2", 1, 10000},
      {"X:ABC M:1E3", "ABC", "1E3", 0, 1000},
      {"X:1\tM:50", "1\tM", "50", 1, 50},
      {"\tX:1 M:5", ":1", "5", 0, 5},
      {"X:&H2 M:&HFF", "&H2", "&HFF", 2, 255},
      {"X:-3 M:-10", "-3", "-10", -3, -10},
      {"X:1 m:50 M:60", "1", "50 M:60", 1, 50},
      {"X:1 M:1.5%", "1", "1.5%", 1, 0, error_number::type_mismatch},
      {"X:1 M:1E999", "1", "1E999", 1, 0, error_number::overflow},
      // Positions 1 and 2 are never looked at; only a space ends the mode.
      {"M:", "", "", 0, 0},
      {"XX M:5", "", "5", 0, 5},
      {"X:12345 M:7", "123", "7", 123, 7},
      {"ab\xe9\x7b\x60 M:1", "\xe9{`", "1", 0, 1},
      {"M:M:3", "M:3", "M:3", 0, 0},
  };
  for (const auto& c : cases) {
    // The platform's tail holds the separating space; a rebuilt one does not.
    for (const std::string& tail : {c.typed, " " + c.typed}) {
      SCOPED_TRACE('"' + tail + '"');
      const auto taken = take_parameters(tail);
      // Leaves the test before an empty optional is dereferenced; the remaining cases are then not
      // run.
      ASSERT_TRUE(taken.has_value());
      EXPECT_EQ(taken->mode_parameter, c.mode_parameter);
      EXPECT_EQ(taken->maximum_fighter_count, c.maximum_fighter_count);
      EXPECT_EQ(read_number(taken->mode_parameter, test_site), c.mode);
      if (c.maximum_error == no_error) {
        EXPECT_EQ(read_number(taken->maximum_fighter_count, test_site), c.maximum);
      } else {
        try {
          read_number(taken->maximum_fighter_count, test_site);
          ADD_FAILURE() << "the maximum reads";
        } catch (const fatal_error& failure) {
          EXPECT_EQ(failure.error_number(), c.maximum_error);
        }
      }
    }
  }
}

TEST(TakeParameters, RefusesACommandLineWithoutTheMarker) {
  // The colon must directly follow the M, and a marker behind a CR or NUL does not count. The last
  // literal needs its s suffix: without it the string would stop at the NUL and hold no marker at
  // all.
  const std::string tails[] = {"X:1",     "XY",        "",       "   ",     "X:1 M",
                              "X:1 :M",  "X:1 M;5",   "X:1 M\t:5", "\r M:5", "X:1 \0M:5"s};
  for (const auto& tail : tails) {
    EXPECT_FALSE(take_parameters(tail).has_value()) << '"' << tail << '"';
  }
}

TEST(TakeParameters, RefusesATailLongerThan126Characters) {
  // 126 characters: the most a DOS command line holds.
  const std::string longest = "X:1 M:500" + std::string(117, ' ');
  ASSERT_EQ(longest.size(), 126u);
  const auto taken = take_parameters(longest);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(read_number(taken->maximum_fighter_count, test_site), 500);

  // Cut at 126, this one would read as "M:5".
  const std::string too_long = "X:1" + std::string(119, ' ') + "M:500";
  // 3 + 119 + 5 characters, one more than the limit; the assertion guards the sum if the text is
  // edited.
  ASSERT_EQ(too_long.size(), 127u);
  EXPECT_FALSE(take_parameters(too_long).has_value());
  // Leading spaces count: they are part of the tail.
  EXPECT_FALSE(take_parameters(" " + longest).has_value());
  // What follows a CR or NUL is not part of the tail at all.
  EXPECT_TRUE(take_parameters(longest + "\r" + std::string(200, 'X')).has_value());
  // The NUL is appended as a character, since a "\0" literal would append nothing.
  EXPECT_TRUE(take_parameters(longest + '\0' + std::string(200, 'X')).has_value());
}

TEST(CommandLineText, DropsLeadingSpacesAndUpperCasesOnlyAToZ) {
  // The characters beside the letter ranges ('@', '`' and '{') must stay as they are. A leading
  // tab stops the dropping of spaces, and a line feed, unlike CR or NUL, does not end the text.
  const struct {
    std::string tail;
    std::string text;
  } cases[] = {
      {"  x:1 m:5  ", "X:1 M:5  "},
      {"\t x:1", "\t X:1"},
      {"az{`@\xe1\xff\x7f", "AZ{`@\xe1\xff\x7f"},
      {"x:1 m:5\rm:6", "X:1 M:5"},
      {"x:1 m:5\0m:6"s, "X:1 M:5"},
      {"x:1\nm:5", "X:1\nM:5"},
      {"    ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(command_line_text(c.tail), c.text) << '"' << c.tail << '"';
}

TEST(CommandTail, JoinsTheArgumentsBySingleSpaces) {
  // The empty argument still gets its separator, which leaves two spaces after X:1.
  const char* const argv[] = {"kestrovan", "X:1", "", "M:500", "two words"};
  EXPECT_EQ(command_tail(5, argv), "X:1  M:500 two words");
  EXPECT_EQ(command_tail(2, argv), "X:1");
  EXPECT_EQ(command_tail(1, argv), "");
  EXPECT_EQ(command_tail(0, argv), "");
}

}  // namespace
}  // namespace kestrovan
