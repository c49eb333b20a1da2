/*
 * Checks how read_number turns a text into a double or raises a fatal_error. The table tests pair
 * texts with expected values or errors and pass them through expect_reads and expect_fails, which
 * report a mismatch with its text and let the loop go on. The corpus test at the end needs an
 * independent answer for texts of more than 18 significant digits: cut_to_18_digits parses the
 * text by itself, and compare sets the result against binary values in whole-number arithmetic,
 * without rounding. overflows and is_nearest_double build on that comparison.
 */
#include "cmdline/read_number.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <compare>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "errors/fatal_error.hpp"
#include "test_site.hpp"

namespace kestrovan {
namespace {

using namespace std::string_literals;
using test_support::test_site;

constexpr double largest = std::numeric_limits<double>::max();

// Compares bit patterns, so that -0 never passes for +0.
void expect_reads(std::string_view text, double expected) {
  // Catching the error here names the failing text and lets the remaining cases of the table run.
  try {
    const double value = read_number(text, test_site);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected))
        << '"' << text << "\" read as " << value << ", expected " << expected;
  } catch (const fatal_error& failure) {
    ADD_FAILURE() << '"' << text << "\" fails with " << failure.what();
  }
}

// Passes only when read_number raises a fatal_error with this number; a text that is read after
// all is reported with the value it gave.
void expect_fails(std::string_view text, error_number expected_error) {
  try {
    const double value = read_number(text, test_site);
    ADD_FAILURE() << '"' << text << "\" read as " << value;
  } catch (const fatal_error& failure) {
    EXPECT_EQ(failure.error_number(), expected_error) << '"' << text << "\" fails with " << failure.what();
  }
}

struct reading {
  std::string text;
  double value;
};

TEST(ReadNumber, ReadsTheDecimalForm) {
  // The expected zeros are +0, even for "-0" and "-0.000E-5". Blanks, tabs and line ends inside a
  // number are skipped, so "1 2 3" is 123.
  const reading cases[] = {
      {"", 0.0}, {" \t\n\r", 0.0}, {"ABC", 0.0}, {"-", 0.0}, {".", 0.0}, {"-0", 0.0},
      {"-0.000E-5", 0.0}, {"0E99999999999999999999", 0.0}, {"-.E5", 0.0}, {"$5", 0.0}, {"+-5", 0.0},
      // "E" and "D" before any mantissa digit are letters: no number, and no suffix after it.
      {"E%", 0.0}, {"E5%", 0.0}, {"-D&", 0.0}, {".E5%", 0.0}, {" + . d 5 &", 0.0},
      {" +12", 12.0}, {"1 2 3", 123.0}, {"\t1\n2\r3", 123.0}, {"- 1 . 5", -1.5}, {"12-3", 12.0},
      {"1,000", 1.0}, {"1.2.3", 1.2}, {".5", 0.5}, {"5.", 5.0}, {"1e3", 1000.0}, {"1D3", 1000.0},
      {"1d3", 1000.0}, {"1 E 3", 1000.0}, {"1E", 1.0}, {"1E+", 1.0}, {"1E-", 1.0}, {"1E+-5", 1.0},
      {"2.5E-1", 0.25}, {"-2.5e+2", -250.0}, {"0000000000000000000001.5", 1.5}, {"12:34", 12.0},
      // Up to a type suffix; the character after the number is looked at once.
      {"100%", 100.0}, {"100 %", 100.0}, {"100!", 100.0}, {"100#", 100.0}, {"1.5!", 1.5},
      {"1.5E2#", 150.0}, {"100 & x", 100.0}, {"1 2 3 %", 123.0}, {"40000&", 40000.0},
      {"-32768%", -32768.0}, {"32767%", 32767.0}, {"2147483647&", 2147483647.0},
      {"-2147483648&", -2147483648.0}, {"0&", 0.0}, {"-0%", 0.0}, {"007%", 7.0}, {"12$%", 12.0},
  };
  for (const auto& c : cases) expect_reads(c.text, c.value);
}

// Digits past the 18th are cut off, not rounded, but those before the point still count as places:
// "12345678901234567891234" has 23 digits, so five are dropped and 123456789012345678 is scaled by
// 10^5. The texts with 400 zeros show that the exponent is combined with the position of the
// digits before the range is judged: 10^400 × 10^-399 is 10.
TEST(ReadNumber, UsesTheFirst18SignificantDigitsUnrounded) {
  const reading cases[] = {
      // 2^53 + 1 is halfway between two doubles: cut to 18 digits it stays a
      // tie and goes to even, where the whole text would round up.
      {"9007199254740993.001", 9007199254740992.0}, {"9007199254740993.00000000001", 9007199254740992.0},
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740993.01", 9007199254740994.0},  // 18 digits, above the tie
      {"1.23456789012345678999", 1.23456789012345678},
      {"12345678901234567891234", 1.23456789012345678e22},  // dropped digits keep their weight
      {"123456789012345678912.34E-3", 1.23456789012345678e17},
      {"0.0000000000000000000001234567890123456789", 1.23456789012345678e-22},
      {"9999999999999999999", 9.99999999999999999e18},
      {"1"s + std::string(400, '0') + "E-399", 10.0},
      {"0."s + std::string(400, '0') + "1E400", 0.1},
      {"0."s + std::string(100, '0') + "1E400", 1e299},
  };
  for (const auto& c : cases) expect_reads(c.text, c.value);
}

// The 18th digit decides: 1.79769313486231580E308 lies under the threshold and reads as the
// largest double, while 1.79769313486231581E308 lies over it and overflows.
TEST(ReadNumber, OverflowsAtTheRoundingThresholdOfTheLargestDouble) {
  // The threshold (2 - 2^-53) × 2^1023 is 1.797693134862315807937...E308.
  // Cut to 18 digits, even its exact decimal text lies below it.
  const std::string threshold =
      "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797758720709633028"
      "64166928879109465555478519404026306574886715058206819089020007083836762738548458177115317644757302700698555"
      "71366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792";
  const reading cases[] = {
      {"1.79769313486231580E308", largest}, {"-1.7976931348623158E308", -largest},
      {"0.179769313486231580E309", largest}, {threshold, largest},
      {"1.7976931348623157E308", largest},   {"1.79769313486231570E308!", largest},
  };
  for (const auto& c : cases) expect_reads(c.text, c.value);
  const std::string overflowing[] = {"1.79769313486231581E308", "-1.79769313486231581E308", "1E309", "1E309#",
                                     "1E99999999999999999999", "-1D2147483648", "1" + std::string(309, '0'),
                                     "0." + std::string(50, '0') + "1E360"};
  for (const auto& text : overflowing) expect_fails(text, error_number::overflow);
}

// A result too small for a double raises no error, and a negative text that vanishes still gives
// +0.
TEST(ReadNumber, GivesSubnormalsAndZeroBelowTheDoubleRange) {
  const double smallest = std::numeric_limits<double>::denorm_min();
  const reading cases[] = {
      {"1E-400", 0.0}, {"-1E-400", 0.0}, {"1E-99999999999999999999", 0.0}, {"-1E-2147483649", 0.0},
      {"4.9406564584124654E-324", smallest}, {"-4.9406564584124654E-324", -smallest},
      // Half the smallest subnormal is 2.4703282292062327208...E-324.
      {"2.47032822920623272E-324", 0.0}, {"2.47032822920623273E-324", smallest},
      {"2.2250738585072011E-308", 0x0.fffffffffffffp-1022}, {"1E-310", 1e-310},
      {"2.2250738585072014E-308", std::numeric_limits<double>::min()},
  };
  for (const auto& c : cases) expect_reads(c.text, c.value);
}

// Without a suffix, a pattern up to FFFF is taken as signed 16-bit and a larger one as signed
// 32-bit: &HFFFF is -1, &H10000 is 65536, &HFFFFFFFF is -1 again. The & suffix asks for 32 bits,
// so &HFFFF& is 65535. A sign after the prefix negates the digits. Wrapping comes before the
// 16-bit reading, which is why &H1000000000000FFFF gives -1.
TEST(ReadNumber, ReadsRadixNumbers) {
  const reading cases[] = {
      {"&HFF", 255.0}, {"&hff", 255.0}, {"&O17", 15.0}, {"&o17", 15.0}, {"&17", 15.0}, {"&18", 1.0},
      {"&H8000", -32768.0}, {"&HFFFF", -1.0}, {"&HFFFF&", 65535.0}, {"&HFFFF%", -1.0}, {"&HFFFF!", -1.0},
      {"&H8000%", -32768.0}, {"&H7FFF%", 32767.0}, {"&H10000", 65536.0}, {"&HFFFFFFFF", -1.0},
      {"&H80000000", -2147483648.0}, {"&H7FFFFFFF&", 2147483647.0}, {"&H-80000000&", -2147483648.0},
      {"&H-10", -16.0}, {"&H+10", 16.0}, {"&-17", -15.0}, {"&H-8000%", -32768.0}, {"&H-0", 0.0},
      {"&177777", -1.0}, {"&177777&", 65535.0}, {"&H", 0.0}, {"&", 0.0}, {"&H 10", 0.0}, {"& H10", 0.0},
      {" &H10", 16.0}, {"\t&H10", 16.0}, {"&H1 0", 1.0}, {"&H1 &", 1.0}, {"&HG", 0.0}, {"&H1G", 1.0},
      {"&H-", 0.0}, {"&H1.5", 1.0},
      // Digits amounting to 2^32 or more wrap modulo 2^32.
      {"&H100000000", 0.0}, {"&H1FFFFFFFF", -1.0}, {"&H100000010", 16.0}, {"&H-100000001", -1.0},
      {"&40000000000", 0.0}, {"&37777777777", -1.0}, {"&H1000000000000FFFF", -1.0},
  };
  for (const auto& c : cases) expect_reads(c.text, c.value);
}

// A point or an exponent letter after a digit rules out % and & whatever the value, so "1.%" and
// "1E2&" fail, and "1E999%" is a type mismatch, not an overflow. Radix digits that wrap without a
// suffix are refused with one: &H100000000 reads as 0, &H100000000& fails.
TEST(ReadNumber, RefusesSuffixesTheNumberDoesNotFit) {
  for (const std::string_view text :
       {"32768%", "-32769%", "1.5%", "1.%", ".5&", "1E2&", "1E&", "1E5%", ".5E1%", "0D&", "%", " %", "-&",
        "2147483648&", "-2147483649&", "99999999999999999999&", "1E999%", "1E999&", "1E309&",
        "&H10000%", "&H-8001%", "&H80000000&", "&HFFFFFFFF&", "&H&", "&&", "&H-%",
        "&H100000000&", "&H100000000%", "&H1FFFFFFFF%"}) {
    expect_fails(text, error_number::type_mismatch);
  }
}

// Overflow and type mismatch both carry the offset handed in by the caller, paired with the
// segment 0x1A5C.
TEST(ReadNumber, RaisesAtTheCallersLocation) {
  constexpr call_site where{0x0123};
  for (const char* text : {"1E309", "1.5%"}) {
    try {
      read_number(text, where);
      ADD_FAILURE() << text;
    } catch (const fatal_error& failure) {
      EXPECT_EQ(failure.location(), (error_location{0x1A5C, 0x0123})) << text;
    }
  }
}

// A decimal text cut after its 18th significant digit, later digits before
// the point turned into zeros: digits × 10^power.
struct cut_decimal {
  bool negative = false;
  // Goes on counting past 18, which is how the corpus test tells a cut text from a short one.
  int significant = 0;  // of the whole text
  // At most 18 digits are gathered, so the value stays below 10^18 and fits.
  std::uint64_t digits = 0;
  std::int64_t power = 0;
};

// Expects an optional sign, digits with at most one point, and an optional exponent; other
// characters are not checked for. "0.0123" gives digits 123 and power -4: one step down for the
// zero after the point, three for the digits kept.
cut_decimal cut_to_18_digits(std::string_view text) {
  cut_decimal cut;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) cut.negative = text[i++] == '-';
  bool after_point = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      after_point = true;
    } else if (cut.significant > 0 || text[i] != '0') {
      // A dropped digit before the point raises the power to keep its place; one after the point
      // changes nothing.
      if (++cut.significant <= 18) {
        cut.digits = cut.digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (after_point) --cut.power;
      } else if (!after_point) {
        ++cut.power;
      }
    } else if (after_point) {
      // A zero between the point and the first significant digit is not counted, but it shifts the
      // digits that follow.
      --cut.power;
    }
  }
  if (i < text.size()) {
    const bool negative = ++i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::int64_t exponent = 0;
    // The cap keeps a very long exponent from overflowing the 64-bit value.
    for (; i < text.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
    cut.power += negative ? -exponent : exponent;
  }
  return cut;
}

// A whole number of any size, least significant 32 bits first.
using big_whole = std::vector<std::uint32_t>;

// number × base^count
void multiply(big_whole& number, std::uint32_t base, std::int64_t count) {
  while (count > 0) {
    std::uint32_t factor = 1;
    // Packs as many powers as fit in 32 bits into one pass over the limbs: nine for base 10, 31
    // for base 2. A count of 20 with base 10 takes passes of 9, 9 and 2.
    for (; count > 0 && factor <= std::numeric_limits<std::uint32_t>::max() / base; --count) factor *= base;
    std::uint64_t carry = 0;
    for (auto& limb : number) {
      // Cannot overflow: the largest product plus the largest carry, (2^32 - 1)^2 + 2^32 - 1, is
      // below 2^64.
      carry += std::uint64_t{limb} * factor;
      limb = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) number.push_back(static_cast<std::uint32_t>(carry));
  }
}

// The order of digits × 10^power and whole × 2^exponent, exactly.
std::strong_ordering compare(const cut_decimal& cut, std::uint64_t whole, std::int64_t exponent) {
  // Magnitudes only; the sign of the cut text is left to the caller.
  big_whole left{static_cast<std::uint32_t>(cut.digits), static_cast<std::uint32_t>(cut.digits >> 32)};
  big_whole right{static_cast<std::uint32_t>(whole), static_cast<std::uint32_t>(whole >> 32)};
  // A negative power is moved to the other side as a positive one, so both sides stay whole: 5 ×
  // 10^-3 against w becomes 5 against w × 10^3.
  multiply(cut.power >= 0 ? left : right, 10, cut.power >= 0 ? cut.power : -cut.power);
  multiply(exponent >= 0 ? right : left, 2, exponent >= 0 ? exponent : -exponent);
  while (left.size() > 1 && left.back() == 0) left.pop_back();
  while (right.size() > 1 && right.back() == 0) right.pop_back();
  // Size decides only because leading zero limbs were removed above.
  if (left.size() != right.size()) return left.size() <=> right.size();
  for (std::size_t i = left.size(); i-- > 0;) {
    if (left[i] != right[i]) return left[i] <=> right[i];
  }
  return std::strong_ordering::equal;
}

// The cut text lies at or beyond (2 - 2^-53) × 2^1023.
bool overflows(const cut_decimal& cut) {
  // Zero must be sorted out first, or "0E999" would pass for an overflow by its power alone.
  if (cut.digits == 0) return false;
  if (cut.power > 400) return true;
  // Below 10^-400 even 18 digits are far too small, so the costly comparison is skipped. The
  // threshold is written as a whole number: (2^54 - 1) × 2^970.
  return cut.power >= -400 && compare(cut, (std::uint64_t{1} << 54) - 1, 970) >= 0;
}

// value is the double nearest to the cut text, ties to even, with its sign.
bool is_nearest_double(const cut_decimal& cut, double value) {
  if (cut.power < -400) return std::bit_cast<std::uint64_t>(value) == 0;  // far below any subnormal
  // 2^-1075 is half the smallest subnormal; a tie there goes to zero, the even neighbour.
  if (value == 0) return !std::signbit(value) && compare(cut, 1, -1075) <= 0;
  if (std::signbit(value) != cut.negative) return false;
  const auto bits = std::bit_cast<std::uint64_t>(std::abs(value));
  const auto biased = static_cast<std::int64_t>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  // value is whole × 2^exponent; its halfway points to its neighbours are
  // 2 × whole ± 1 times 2^(exponent - 1), or 4 × whole - 1 times 2^(exponent - 2)
  // below a power of two, where the neighbour below is closer.
  const std::uint64_t whole = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  // Subnormals share the exponent of the smallest normal numbers, 1 - 1075 = -1074. For 1.0,
  // biased is 1023, so it is 2^52 × 2^-52.
  const std::int64_t exponent = biased == 0 ? -1074 : biased - 1075;
  const bool even = whole % 2 == 0;
  // With biased 1 the neighbour below is a subnormal at the same spacing, so the closer halfway
  // point does not apply.
  const auto lower = fraction == 0 && biased > 1 ? compare(cut, 4 * whole - 1, exponent - 2)
                                                 : compare(cut, 2 * whole - 1, exponent - 1);
  const auto upper = compare(cut, 2 * whole + 1, exponent - 1);
  // A text exactly on a halfway point belongs to this value only if its last bit is 0.
  return (lower > 0 || (lower == 0 && even)) && (upper < 0 || (upper == 0 && even));
}

// The decimal texts of the corpus (tests/data/parse-number-fxx); each line is "F16 F32 F64 text".
// A text of up to 18 significant digits reads as the corpus's bits; a longer
// one as the double nearest to its cut, checked with exact arithmetic.
TEST(ReadNumber, MatchesTheDecimalCorpus) {
  const std::filesystem::path corpus = std::filesystem::path(KESTROVAN_TESTDATA) / "parse-number-fxx";
  // Stops here because iterating over a missing directory would throw.
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus << " is missing";
  int lines = 0;
  int failures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".txt") continue;
    std::ifstream file(entry.path());
    for (std::string line; std::getline(file, line);) {
      // The three hexadecimal fields take 4, 8 and 16 characters, each followed by a space: F64
      // starts at 14 and the text at 31, which must hold at least one character.
      ASSERT_GT(line.size(), 31u) << entry.path() << ": " << line;
      ++lines;
      const std::string text = line.substr(31);
      const cut_decimal cut = cut_to_18_digits(text);
      const std::uint64_t bits = std::stoull(line.substr(14, 16), nullptr, 16);
      const bool short_text = cut.significant <= 18;
      // The mask drops the sign, so either infinity counts as overflow. For a longer text the
      // corpus's bits describe the uncut number, so the cut decides instead.
      const bool overflow = short_text ? (bits & 0x7FFFFFFFFFFFFFFF) == 0x7FF0000000000000 : overflows(cut);
      try {
        const double value = read_number(text, test_site);
        const double corpus_value = std::bit_cast<double>(bits) + 0.0;  // a negative zero reads as +0
        const bool as_expected =
            short_text ? std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(corpus_value)
                       : is_nearest_double(cut, value);
        if (overflow || !as_expected) {
          // Reports the first 20 in detail; the rest are only counted.
          if (++failures <= 20) ADD_FAILURE() << text << " read as " << value;
        }
      } catch (const fatal_error& failure) {
        if (!overflow || failure.error_number() != error_number::overflow) {
          if (++failures <= 20) ADD_FAILURE() << text << " fails with " << failure.what();
        }
      }
    }
  }
  // Without this, a directory holding no .txt lines would pass unnoticed.
  EXPECT_GT(lines, 0);
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace kestrovan
