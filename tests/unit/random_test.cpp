#include "random.hpp"

#include <gtest/gtest.h>

namespace kestrovan {
namespace {

TEST(TimeOfDayValue, CountsHundredthsSinceMidnight) {
  EXPECT_EQ(time_of_day_value({12, 0, 0, 0}), 43200.0f);
  EXPECT_EQ(time_of_day_value({0, 0, 0, 0}), 0.0f);
  EXPECT_EQ(time_of_day_value({0, 0, 0, 1}), 0.01f);
  EXPECT_EQ(time_of_day_value({23, 59, 59, 99}), 86399.99f);
  EXPECT_EQ(time_of_day_value({13, 5, 7, 42}), 47107.42f);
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
