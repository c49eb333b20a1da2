#include "numbers.hpp"

#include <bit>

#include "errors/fatal_error.hpp"

namespace kestrovan {

std::string number_text(std::int32_t number) {
  // The magnitude as unsigned, so that -2147483648 has one too.
  std::uint32_t magnitude = number < 0 ? 0u - static_cast<std::uint32_t>(number)
                                       : static_cast<std::uint32_t>(number);
  char digits[11];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string text(1, number < 0 ? '-' : ' ');
  text.append(first, digits + sizeof digits);
  return text;
}

std::int16_t to_16bit_integer(double value, call_site where) {
  double whole = round_down(value);
  const double fraction = value - whole;  // exact below 2^52
  if (fraction > 0.5 || (fraction == 0.5 && static_cast<std::int64_t>(whole) % 2 != 0)) whole += 1.0;
  if (!(whole >= -32768.0 && whole <= 32767.0)) raise_fatal_error(error_number::overflow, where);
  return static_cast<std::int16_t>(whole);
}

namespace {

struct binary_parts {
  bool negative;
  std::uint64_t significand;  // the value is significand × 2^exponent
  int exponent;
};

binary_parts parts_of(double value) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) return {(bits >> 63) != 0, fraction, -1074};
  return {(bits >> 63) != 0, fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// The exact product of two 64-bit numbers in two 64-bit halves, from four
// products of 32-bit halves: the same arithmetic on every machine, 32-bit
// ones included.
struct wide_product {
  std::uint64_t high;
  std::uint64_t low;
};

wide_product multiply(std::uint64_t a, std::uint64_t b) noexcept {
  constexpr std::uint64_t half = 0xFFFFFFFF;
  const std::uint64_t a_low = a & half, a_high = a >> 32;
  const std::uint64_t b_low = b & half, b_high = b >> 32;
  const std::uint64_t low_low = a_low * b_low;
  const std::uint64_t high_low = a_high * b_low;
  const std::uint64_t low_high = a_low * b_high;
  // The middle column with the carry out of the low one: below 3 × 2^32.
  const std::uint64_t middle = (low_low >> 32) + (high_low & half) + (low_high & half);
  return {a_high * b_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32), (middle << 32) | (low_low & half)};
}

}  // namespace

double round_down_product(float v, double x) noexcept {
  const binary_parts a = parts_of(static_cast<double>(v));
  const binary_parts b = parts_of(x);
  const wide_product exact = multiply(a.significand, b.significand);  // at most 106 bits
  int exponent = a.exponent + b.exponent;
  const bool negative = a.negative != b.negative;
  if (exact.high == 0 && exact.low == 0) return 0.0;

  // Round the exact product to 64 significant bits, ties to even.
  std::uint64_t product = exact.low;
  if (exact.high != 0) {
    const auto drop = static_cast<int>(std::bit_width(exact.high));  // 1..42
    const std::uint64_t rest = exact.low & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    product = (exact.high << (64 - drop)) | (exact.low >> drop);
    exponent += drop;
    if (rest > half || (rest == half && (product & 1) != 0)) {
      if (++product == 0) {  // carried to 2^64: still exact
        product = std::uint64_t{1} << 63;
        exponent += 1;
      }
    }
  }

  // Now the magnitude is product × 2^exponent.
  constexpr double limit = 4611686018427387904.0;  // 2^62
  if (exponent >= 0) {
    if (exponent > 62 || (product >> (62 - exponent)) != 0) return negative ? -limit : limit;
    const double whole = static_cast<double>(product << exponent);
    return negative ? -whole : whole;
  }
  const int shift = -exponent;
  std::uint64_t whole = shift >= 64 ? 0 : product >> shift;
  const bool fraction = shift >= 64 ? true : (product & ((std::uint64_t{1} << shift) - 1)) != 0;
  if (negative && fraction) whole += 1;  // toward minus infinity
  if (whole >= (std::uint64_t{1} << 62)) return negative ? -limit : limit;
  return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
}

}  // namespace kestrovan
