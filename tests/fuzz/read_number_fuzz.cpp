// libFuzzer target for the two readers of outside input: read_number and
// take_parameters. Each input is taken both as a parameter text and as a
// command tail, and checked against properties that follow from their rules.
// Build and run: tests/fuzz/run.sh.

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "cmdline/parameters.hpp"
#include "cmdline/read_number.hpp"
#include "errors/fatal_error.hpp"
#include "../support/test_site.hpp"

namespace {

using namespace kestrovan;
using test_support::test_site;

void check(bool property, const char* what) {
  if (!property) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

// The outcome of a reading: a value, or the error number it failed with.
struct outcome {
  double value = 0;
  std::optional<error_number> error;
  bool operator==(const outcome& other) const {
    return error == other.error && (error || std::memcmp(&value, &other.value, sizeof value) == 0);
  }
};

outcome read(std::string_view text) {
  try {
    const double value = read_number(text, test_site);
    check(!std::isnan(value) && !std::isinf(value), "the value is finite");
    check(value != 0 || !std::signbit(value), "never negative zero");
    return {value, std::nullopt};
  } catch (const fatal_error& failure) {
    check(failure.error_number() == error_number::overflow || failure.error_number() == error_number::type_mismatch,
          "fails only with Overflow or Type mismatch");
    return {0, failure.error_number()};
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// [+-]digits[.digits][e[+-]digits] with at most 18 significant digits and
// at most 40 characters, which strtod reads the same way.
bool is_plain_decimal(std::string_view text) {
  if (text.empty() || text.size() > 40) return false;
  int significant = 0;
  bool mantissa = true;
  for (const char c : text) {
    if (c == 'e' || c == 'E') mantissa = false;
    if (mantissa && c >= '1' && c <= '9') ++significant;
    if (mantissa && c == '0' && significant > 0) ++significant;
    if (!(c >= '0' && c <= '9') && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-') return false;
  }
  return significant <= 18;
}

void check_against_strtod(std::string_view text, const outcome& read_as) {
  if (!is_plain_decimal(text)) return;
  const std::string terminated(text);
  char* end = nullptr;
  errno = 0;
  const double expected = std::strtod(terminated.c_str(), &end) + 0.0;
  if (end != terminated.c_str() + terminated.size()) return;  // strtod reads less of it ("1e", "1.2.3")
  if (errno == ERANGE && std::isinf(expected)) {
    check(read_as.error == error_number::overflow, "overflows where strtod does");
  } else {
    check(read_as == outcome{expected, std::nullopt}, "reads plain decimal texts as strtod does");
  }
}

// After blanks, a sign and a point, a letter comes before any digit.
bool has_a_letter_first(std::string_view text) {
  std::size_t at = 0;
  // Blanks, then one of the characters if it stands there.
  const auto skip = [&](std::string_view characters) {
    while (at < text.size() && is_blank(text[at])) ++at;
    if (at < text.size() && characters.find(text[at]) != std::string_view::npos) ++at;
  };
  skip("+-");
  skip(".");
  skip("");
  return at < text.size() && ((text[at] >= 'A' && text[at] <= 'Z') || (text[at] >= 'a' && text[at] <= 'z'));
}

void check_read_number(std::string_view text) {
  const outcome read_as = read(text);
  check_against_strtod(text, read_as);
  if (has_a_letter_first(text)) check(read_as == outcome{}, "a text with a letter before any digit reads as 0");

  // Lower case counts as upper case.
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  check(read(upper) == read_as, "case does not matter");

  // Blanks do not matter in a decimal number and what follows it.
  std::size_t first = 0;
  while (first < text.size() && is_blank(text[first])) ++first;
  if (first == text.size() || text[first] != '&') {
    std::string unblanked;
    for (const char c : text) {
      if (!is_blank(c)) unblanked += c;
    }
    check(read(unblanked) == read_as, "blanks are skipped in a decimal number");
  }
}

void check_take_parameters(std::string_view tail) {
  const std::optional<parameters> taken = take_parameters(tail);
  const std::string text = command_line_text(tail);
  check(text.find_first_of(std::string_view("\r\0", 2)) == std::string::npos, "no CR or NUL in the text");
  check(text.empty() || text[0] != ' ', "no leading space");
  for (const char c : text) check(!(c >= 'a' && c <= 'z'), "no lower case in the text");
  check(text.size() <= tail.size(), "the text is no longer than the tail");

  if (!taken) {
    const std::size_t seen = tail.find_first_of(std::string_view("\r\0", 2));
    const std::size_t seen_size = seen == std::string_view::npos ? tail.size() : seen;
    check(seen_size > command_tail_limit || text.find("M:") == std::string::npos,
          "refused only for a long tail or a missing M:");
    return;
  }
  check(text.size() <= command_tail_limit, "an accepted text holds at most 126 characters");
  const std::string& mode = taken->mode_parameter;
  const std::string& maximum = taken->maximum_fighter_count;
  check(mode.size() <= 3, "the mode parameter has at most 3 characters");
  check(mode.find(' ') == std::string::npos, "the mode parameter holds no space");
  check(text.size() >= 2 + mode.size() && text.compare(2, mode.size(), mode) == 0,
        "the mode parameter starts at position 3");
  check(maximum.size() + 2 <= text.size() && text.compare(text.size() - maximum.size(), maximum.size(), maximum) == 0,
        "the maximum text is a suffix of the text");
  const std::size_t marker = text.size() - maximum.size() - 2;
  check(text.compare(marker, 2, "M:") == 0 && text.find("M:") == marker, "the maximum follows the first M:");
  read(mode);
  read(maximum);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_read_number(input);
  check_take_parameters(input);
  return 0;
}
