#pragma once

#include <cstdint>
#include <string>

#include "errors/fatal_error.hpp"

namespace kestrovan {

// A sign position (a blank for zero and positive numbers, "-" for negative
// ones), then the digits of the magnitude: 551 gives " 551", -37 gives "-37".
std::string number_text(std::int32_t number);

// The largest whole number not greater than value (toward minus infinity).
// By hand, so that the program needs nothing of the maths library; doubles of
// magnitude 2^52 and above (and NaN) are whole numbers already.
constexpr double round_down(double value) noexcept {
  if (!(value > -0x1p52 && value < 0x1p52)) return value;
  const auto whole = static_cast<double>(static_cast<std::int64_t>(value));  // toward zero
  return whole > value ? whole - 1.0 : whole;
}

// Rounds to the nearest whole number, ties to even; a result outside
// -32768..32767 is the fatal error "Overflow", raised at `where`.
std::int16_t to_16bit_integer(double value, call_site where);

// round_down of v × x, where the product is first formed exactly and rounded
// to a 64-bit significand (to nearest, ties to even). Exact integer arithmetic
// throughout, so the result does not depend on the platform's long double.
// Results beyond ±2^62 are returned as ±2^62: they overflow 16 bits either way.
double round_down_product(float v, double x) noexcept;

}  // namespace kestrovan
