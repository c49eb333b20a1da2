#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "errors/fatal_error.hpp"

namespace kestrovan {

// The program's name in the report: eight characters, the last one a blank,
// so that two blanks stand before "at address".
inline constexpr std::string_view module_name = "KESTROV ";

// A report built in place, so that it can be written when memory has run out.
class report_text {
 public:
  std::string_view view() const noexcept { return {bytes_.data(), size_}; }
  void append(std::string_view text) noexcept;

 private:
  std::array<char, 96> bytes_{};
  std::size_t size_ = 0;
};

// "XXXX:XXXX", each group four upper-case hexadecimal digits.
report_text location_text(error_location location) noexcept;

// The report line of a fatal error, with its line ends:
// "\r\n" message " in " "module " module_name " at address " location "\r\n".
// A number without a message of its own reads "Unprintable error".
report_text fatal_report(error_number number, error_location location) noexcept;

// The short form for a failure while the program is being set up: a line end,
// the message, a line end; no module and no location.
report_text set_up_failure_report(error_number number) noexcept;

}  // namespace kestrovan
