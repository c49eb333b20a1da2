#include "random.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace kestrovan {
namespace {

TEST(TimeOfDayValue, CountsHundredthsSinceMidnight) {
  EXPECT_EQ(time_of_day_value({12, 0, 0, 0}), 43200.0f);
  EXPECT_EQ(time_of_day_value({0, 0, 0, 0}), 0.0f);
  EXPECT_EQ(time_of_day_value({0, 0, 0, 1}), 0.01f);
  EXPECT_EQ(time_of_day_value({23, 59, 59, 99}), 86399.99f);
  EXPECT_EQ(time_of_day_value({13, 5, 7, 42}), 47107.42f);
}

// Every hundredth of the day gives the float nearest to n / 100, as integer
// arithmetic finds it: on i386, whose x87 divides in 80 bits, too.
TEST(TimeOfDayValue, IsTheNearestFloatForEveryHundredthOfTheDay) {
  int wrong = 0;
  for (std::int64_t n = 1; n < 24 * 60 * 60 * 100; ++n) {
    // n / 100 = q × 2^-shift, with q rounded to 24 bits (never a tie).
    int shift = 31 - static_cast<int>(std::bit_width(static_cast<std::uint64_t>(n)));  // n << shift: 31 bits
    if (((n << shift) / 100) >= (std::int64_t{1} << 24)) --shift;
    const std::int64_t scaled = n << shift;
    const std::int64_t q = scaled / 100 + (scaled % 100 > 50 ? 1 : 0);
    const float nearest = std::ldexp(static_cast<float>(q), -shift);
    const int hundredths = static_cast<int>(n % 100);
    const int seconds = static_cast<int>(n / 100);
    const float value = time_of_day_value({seconds / 3600, seconds / 60 % 60, seconds % 60, hundredths});
    if (std::bit_cast<std::uint32_t>(value) != std::bit_cast<std::uint32_t>(nearest) && ++wrong <= 5) {
      ADD_FAILURE() << n << " hundredths: " << std::hexfloat << value << ", nearest " << nearest;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The worked example: both re-seedings read 12:00:00.00.
TEST(RandomSource, FollowsTheNoonExample) {
  random_source random;
  EXPECT_EQ(random.random_state(), 0x050000u);
  random.reseed_from_time(43200.0f);
  EXPECT_EQ(random.random_state(), 0x58E500u);
  EXPECT_EQ(random.next_random_value(), 0.5505334734916687f);
  EXPECT_EQ(random.random_state(), 0x8CEFC3u);
  random.reseed_from_time(43200.0f);
  EXPECT_EQ(random.random_state(), 0x58E5C3u);
  EXPECT_EQ(random.next_random_value(), 0.4676738977432251f);
  EXPECT_EQ(random.random_state(), 0x77B97Au);
}

TEST(RandomSource, MidnightClearsTheSeededBits) {
  random_source random;
  random.next_random_value();  // leaves low bits set
  const auto low = random.random_state() & 0xFF;
  random.reseed_from_time(0.0f);
  EXPECT_EQ(random.random_state(), low);
}

TEST(RandomSource, ValuesAreMultiplesOfTwoToTheMinus24BelowOne) {
  random_source random;
  for (int i = 0; i < 100000; ++i) {
    const float v = random.next_random_value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LT(v, 1.0f);
    ASSERT_EQ(static_cast<double>(v) * 16777216.0, static_cast<double>(random.random_state()));
  }
}

}  // namespace
}  // namespace kestrovan
