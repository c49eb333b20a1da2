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

}  // namespace

double round_down_product(float v, double x) noexcept {
  const binary_parts a = parts_of(static_cast<double>(v));
  const binary_parts b = parts_of(x);
  using u128 = unsigned __int128;
  u128 product = static_cast<u128>(a.significand) * b.significand;  // at most 106 bits
  int exponent = a.exponent + b.exponent;
  const bool negative = a.negative != b.negative;
  if (product == 0) return 0.0;

  // Round the exact product to 64 significant bits, ties to even.
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const auto width = static_cast<int>(high != 0 ? 64 + std::bit_width(high)
                                               : std::bit_width(static_cast<std::uint64_t>(product)));
  if (width > 64) {
    const int drop = width - 64;
    const u128 half = u128{1} << (drop - 1);
    const u128 rest = product & ((u128{1} << drop) - 1);
    product >>= drop;
    exponent += drop;
    if (rest > half || (rest == half && (product & 1) != 0)) product += 1;  // may carry to 2^64: still exact
  }

  // Now the magnitude is product × 2^exponent with product < 2^65.
  constexpr double limit = 4611686018427387904.0;  // 2^62
  if (exponent >= 0) {
    if (exponent > 62 || (product >> (62 - exponent)) != 0) return negative ? -limit : limit;
    const double whole = static_cast<double>(static_cast<std::uint64_t>(product << exponent));
    return negative ? -whole : whole;
  }
  const int shift = -exponent;
  std::uint64_t whole = shift >= 128 ? 0 : static_cast<std::uint64_t>(product >> shift);
  const bool fraction = shift >= 128 ? true : (product & ((u128{1} << shift) - 1)) != 0;
  if (negative && fraction) whole += 1;  // toward minus infinity
  if (whole >= (std::uint64_t{1} << 62)) return negative ? -limit : limit;
  return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
}

}  // namespace kestrovan
