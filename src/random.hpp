#pragma once

#include <cstdint>

#include "time_of_day.hpp"

namespace kestrovan {

// Seconds since midnight, n / 100 rounded to the nearest single-precision
// number, where n counts the hundredths of a second.
float time_of_day_value(const time_of_day& time) noexcept;

// A linear congruential generator on a 24-bit state.
class random_source {
 public:
  // One step of the generator, then the new state / 2^24: a multiple of 2^-24
  // in [0, 1).
  float next_random_value() noexcept {
    random_state_ = (random_state_ * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return static_cast<float>(random_state_) / 16777216.0f;
  }

  // Bits 8..23 of the state become A XOR B, where A and B are bits 32..47 and
  // 48..63 of the time value widened to double; bits 0..7 keep their value.
  void reseed_from_time(float time_of_day_value) noexcept;

  std::uint32_t random_state() const noexcept { return random_state_; }

 private:
  std::uint32_t random_state_ = 0x050000;
};

}  // namespace kestrovan
