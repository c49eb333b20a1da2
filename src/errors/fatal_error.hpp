#pragma once

#include <cstdint>
#include <source_location>
#include <stdexcept>

#include "errors/error_number.hpp"

namespace kestrovan {

// Where the failing operation was called in the deployment run, shown as
// "XXXX:XXXX": a fixed first group for the program's code and the line of the
// call as the second, so no two call sites share a location.
struct error_location {
  std::uint16_t segment;
  std::uint16_t offset;
  friend bool operator==(const error_location&, const error_location&) = default;
};

inline constexpr std::uint16_t code_segment = 0x1A5C;

constexpr error_location location_of(const std::source_location& where) noexcept {
  return {code_segment, static_cast<std::uint16_t>(where.line())};
}

// The one failure type of the program. what() is the message text of the
// error number; main is the only place that catches it.
class fatal_error : public std::runtime_error {
 public:
  fatal_error(kestrovan::error_number number, error_location location);

  kestrovan::error_number error_number() const noexcept { return error_number_; }
  error_location location() const noexcept { return location_; }

 private:
  kestrovan::error_number error_number_;
  error_location location_;
};

// Throws fatal_error for the number with the location of `where`: pass on
// the location that the operation's caller in the run gave it.
[[noreturn]] void raise_fatal_error(error_number number,
                                    const std::source_location& where = std::source_location::current());

}  // namespace kestrovan
