#include "random.hpp"

#include <bit>

namespace kestrovan {

float time_of_day_value(const time_of_day& time) noexcept {
  const int n = ((time.hours * 60 + time.minutes) * 60 + time.seconds) * 100 + time.hundredths;
  // The quotient rounded to double is never a single-precision halfway point,
  // so rounding it on to float gives the nearest float to n / 100 itself.
  return static_cast<float>(n / 100.0);
}

void random_source::reseed_from_time(float time_of_day_value) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(time_of_day_value));
  const auto a = static_cast<std::uint32_t>((bits >> 32) & 0xFFFF);
  const auto b = static_cast<std::uint32_t>((bits >> 48) & 0xFFFF);
  random_state_ = (random_state_ & 0xFFu) | ((a ^ b) << 8);
}

}  // namespace kestrovan
