#include "cmdline/read_number.hpp"

#include <charconv>

namespace kestrovan {

// Placeholder: plain decimal texts only.
double read_number(std::string_view text, const std::source_location&) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value + 0.0;
}

}  // namespace kestrovan
