#include "cmdline/read_number.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "errors/fatal_error.hpp"

namespace kestrovan {
namespace {

constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr char upper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The value of c as a digit of the radix, or -1.
constexpr int digit_value(char c, int radix) noexcept {
  c = upper(c);
  int value = -1;
  if (is_digit(c)) value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < radix ? value : -1;
}

constexpr std::size_t kept_digit_limit = 18;

// The whole-number amount of a number's digits is only compared with 2^31, so
// it is gathered up to this bound and stays there.
constexpr std::uint64_t amount_bound = std::uint64_t{1} << 32;

// Exponent texts are gathered up to this bound: far beyond any double, and
// small enough that adding the scale of the kept digits cannot overflow.
constexpr std::int64_t exponent_bound = 1'000'000'000;

// Text positions with blanks skipped, for the decimal form.
class blank_skipping_reader {
 public:
  explicit blank_skipping_reader(std::string_view text, std::size_t at) : text_(text), at_(at) { skip_blanks(); }

  bool at_end() const noexcept { return at_ == text_.size(); }
  // The current character in upper case; NUL at the end (NUL fits no rule).
  char peek() const noexcept { return at_end() ? '\0' : upper(text_[at_]); }
  void advance() noexcept {
    ++at_;
    skip_blanks();
  }

 private:
  void skip_blanks() noexcept {
    while (at_ < text_.size() && is_blank(text_[at_])) ++at_;
  }

  std::string_view text_;
  std::size_t at_;
};

// What the "&" and "%" suffixes require; raises "Type mismatch" otherwise.
// `amount` is the value of the digits without the sign.
std::int64_t checked_whole_number(bool whole, bool negative, std::uint64_t amount, call_site where) {
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  if (!whole || amount > limit) raise_fatal_error(error_number::type_mismatch, where);
  const auto value = static_cast<std::int64_t>(amount);
  return negative ? -value : value;
}

void check_16bit(std::int64_t value, call_site where) {
  if (value < -32768 || value > 32767) raise_fatal_error(error_number::type_mismatch, where);
}

double read_radix_number(std::string_view text, std::size_t at, call_site where) {
  const auto character = [&](std::size_t i) { return i < text.size() ? upper(text[i]) : '\0'; };
  int radix = 8;
  if (character(at) == 'H') {
    radix = 16;
    ++at;
  } else if (character(at) == 'O') {
    ++at;
  }
  bool negative = false;
  if (character(at) == '+' || character(at) == '-') {
    negative = character(at) == '-';
    ++at;
  }
  std::uint32_t gathered = 0;  // wraps modulo 2^32
  std::uint64_t amount = 0;    // the true amount, up to amount_bound
  bool has_digit = false;
  for (int digit; (digit = digit_value(character(at), radix)) >= 0; ++at) {
    has_digit = true;
    const auto d = static_cast<std::uint32_t>(digit);
    gathered = gathered * static_cast<std::uint32_t>(radix) + d;
    amount = std::min(amount * static_cast<std::uint64_t>(radix) + d, amount_bound);
  }
  const char suffix = character(at);

  if (negative) gathered = 0u - gathered;
  std::int64_t value = static_cast<std::int32_t>(gathered);
  if (!negative && gathered <= 65535 && suffix != '&') value = static_cast<std::int16_t>(gathered);

  if (suffix == '&' || suffix == '%') checked_whole_number(has_digit, negative, amount, where);
  if (suffix == '%') check_16bit(value, where);
  return static_cast<double>(value);
}

double read_decimal_number(std::string_view text, std::size_t at, call_site where) {
  blank_skipping_reader reader(text, at);

  bool negative = false;
  if (reader.peek() == '+' || reader.peek() == '-') {
    negative = reader.peek() == '-';
    reader.advance();
  }

  // The value read is kept × 10^(scale + exponent).
  char kept[kept_digit_limit];
  std::size_t kept_count = 0;
  std::int64_t scale = 0;
  std::uint64_t amount = 0;  // all mantissa digits as a whole number, up to amount_bound
  bool has_digit = false;
  bool has_point = false;
  for (;; reader.advance()) {
    const char c = reader.peek();
    if (c == '.' && !has_point) {
      has_point = true;
    } else if (is_digit(c)) {
      has_digit = true;
      amount = std::min(amount * 10 + static_cast<std::uint64_t>(c - '0'), amount_bound);
      if (kept_count == 0 && c == '0') {
        if (has_point) --scale;  // a leading zero carries no weight
      } else if (kept_count < kept_digit_limit) {
        kept[kept_count++] = c;
        if (has_point) --scale;
      } else if (!has_point) {
        ++scale;  // dropped, but still counts for the magnitude
      }
    } else {
      break;
    }
  }

  // Only after a mantissa digit is "E" or "D" an exponent letter; before
  // one it ends the number like any other letter and is no suffix.
  bool has_exponent_letter = false;
  std::int64_t exponent = 0;
  if (has_digit && (reader.peek() == 'E' || reader.peek() == 'D')) {
    has_exponent_letter = true;
    reader.advance();
    bool negative_exponent = false;
    if (reader.peek() == '+' || reader.peek() == '-') {
      negative_exponent = reader.peek() == '-';
      reader.advance();
    }
    for (; is_digit(reader.peek()); reader.advance()) {
      exponent = std::min(exponent * 10 + (reader.peek() - '0'), exponent_bound);
    }
    if (negative_exponent) exponent = -exponent;
  }

  const char suffix = reader.peek();
  if (suffix == '&' || suffix == '%') {
    const std::int64_t value =
        checked_whole_number(has_digit && !has_point && !has_exponent_letter, negative, amount, where);
    if (suffix == '%') check_16bit(value, where);
    return static_cast<double>(value);
  }

  if (kept_count == 0) return 0.0;  // no non-zero digit: +0 whatever the sign and exponent

  // Rounding the kept digits to the nearest double is left to the C library's
  // strtod, which rounds correctly, given the digits and the power of ten as
  // a plain text such as "125e-2" (no decimal point, so no locale applies).
  // std::from_chars would do the same, but in this library it brings in the
  // maths library for its rounding-mode checks, and loading that costs more
  // than the whole run. The power is bounded so that its text is short;
  // beyond ±99999 the result is an overflow or a zero either way.
  const std::int64_t power = std::clamp(scale + exponent, std::int64_t{-99999}, std::int64_t{99999});
  char canonical[kept_digit_limit + 8];
  char* end = std::copy(kept, kept + kept_count, canonical);
  *end++ = 'e';
  end = std::to_chars(end, canonical + sizeof canonical - 1, power).ptr;
  *end = '\0';

  // Beyond the largest double strtod gives infinity; below the smallest
  // subnormal it gives zero, and subnormals as they are.
  const double magnitude = std::strtod(canonical, nullptr);
  if (magnitude > std::numeric_limits<double>::max()) raise_fatal_error(error_number::overflow, where);
  return negative && magnitude != 0.0 ? -magnitude : magnitude;
}

}  // namespace

double read_number(std::string_view text, call_site where) {
  std::size_t at = 0;
  while (at < text.size() && is_blank(text[at])) ++at;
  if (at < text.size() && text[at] == '&') return read_radix_number(text, at + 1, where);
  return read_decimal_number(text, at, where);
}

}  // namespace kestrovan
