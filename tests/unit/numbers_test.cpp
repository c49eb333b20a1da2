#include "numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "errors/fatal_error.hpp"
#include "test_site.hpp"

namespace kestrovan {
namespace {

using test_support::test_site;

TEST(NumberText, HasASignPositionAndNoLeadingZeros) {
  const struct {
    std::int32_t number;
    const char* text;
  } cases[] = {{551, " 551"}, {0, " 0"}, {-37, "-37"}, {32767, " 32767"}, {-32768, "-32768"},
               {1000, " 1000"}, {2147483647, " 2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (const auto& c : cases) EXPECT_EQ(number_text(c.number), c.text) << c.number;
}

TEST(RoundDown, GoesTowardMinusInfinity) {
  EXPECT_EQ(round_down(2.7), 2.0);
  EXPECT_EQ(round_down(-0.5), -1.0);
  EXPECT_EQ(round_down(3.0), 3.0);
}

TEST(To16BitInteger, RoundsHalfToEvenWithinRange) {
  const struct {
    double value;
    std::int16_t expected;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-1.5, -2}, {-0.5, 0}, {2.4999, 2},
               {32767.0, 32767}, {32767.4, 32767}, {-32768.0, -32768}, {-32768.5, -32768}};
  for (const auto& c : cases) EXPECT_EQ(to_16bit_integer(c.value, test_site), c.expected) << c.value;
}

TEST(To16BitInteger, OverflowsOutsideRange) {
  for (const double value : {32767.5, 32768.0, -32768.6, -32769.0, 9e9, 1e308,
                             std::numeric_limits<double>::infinity()}) {
    try {
      to_16bit_integer(value, test_site);
      ADD_FAILURE() << value;
    } catch (const fatal_error& failure) {
      EXPECT_EQ(failure.error_number(), error_number::overflow) << value;
      EXPECT_STREQ(failure.what(), "Overflow");
    }
  }
}

TEST(RoundDownProduct, MatchesTheExamples) {
  EXPECT_EQ(round_down_product(0.4676738977432251f, 500.0), 233.0);
  EXPECT_EQ(round_down_product(0.5f, -100.0), -50.0);
  EXPECT_EQ(round_down_product(0.25f, -3.0), -1.0);  // -0.75
  EXPECT_EQ(round_down_product(0.0f, -100.0), 0.0);
  EXPECT_EQ(round_down_product(0.5f, 0.0), 0.0);
  const float largest = 1.0f - 0x1p-24f;
  EXPECT_EQ(round_down_product(largest, 32768.0), 32767.0);
  EXPECT_EQ(round_down_product(largest, 32769.0), 32768.0);  // overflows 16 bits later
  EXPECT_EQ(round_down_product(0.32768f, 100000.0), 32767.0);  // just below 0.32768
  EXPECT_EQ(round_down_product(largest, 1e300), 0x1p62);
  EXPECT_EQ(round_down_product(largest, -1e300), -0x1p62);
  EXPECT_EQ(round_down_product(0.5f, 5e-324), 0.0);
  EXPECT_EQ(round_down_product(0.5f, -5e-324), -1.0);
}

// The product is rounded to a 64-bit significand, ties to even, before it is
// rounded down: neither the exact product nor a double gives these results.
TEST(RoundDownProduct, RoundsToA64BitSignificandFirst) {
  const struct {
    float v;
    double x;
    double expected;
  } cases[] = {
      // (1 - 2^-24) × (1 + 2^-24 + 2^-48) is 1 - 2^-72: 1 in 64 bits, below 1 exactly.
      {1.0f - 0x1p-24f, 0x1.000001000001p0, 1.0},
      {1.0f - 0x1p-24f, -0x1.000001000001p0, -1.0},
      {1.0f - 0x1p-24f, 0x1.000001000001p10, 1024.0},
      // (1 - 2^-12) × (1 + 2^-12 + 2^-24 + 2^-36 + 2^-48) is 1 - 2^-60: kept in
      // 64 bits, 1 in a double.
      {1.0f - 0x1p-12f, 0x1.001001001001p0, 0.0},
      // A 65-bit product halfway between two 64-bit ones: the even one is
      // -8192, the one farther from zero would round down to -8193.
      {274177 * 0x1p-19f, -67280421310721 * 0x1p-32, -8192.0},
      // 2^65 - 1, halfway between 2^64 - 1 and 2^64 in 64 bits: rounded to the
      // even one, which carries into a 65th bit.
      {253921 * 0x1p-18f, 145295143558111 * 0x1p-42, 32.0},
      {253921 * 0x1p-18f, -145295143558111 * 0x1p-42, -32.0},
      // Every 32-bit part of both significands full: 2^77 - 2^53 - 2^24 + 1
      // before the rounding.
      {1.0f - 0x1p-24f, 0x1.fffffffffffffp61, 0x1p62 - 0x1p38 - 512.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(round_down_product(c.v, c.x), c.expected) << std::hexfloat << c.v << " × " << c.x;
  }
}

}  // namespace
}  // namespace kestrovan
