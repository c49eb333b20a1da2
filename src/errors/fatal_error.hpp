#pragma once

#include <cstdint>
#include <exception>

#include "errors/error_number.hpp"

namespace kestrovan {

// A place in the deployment run that calls an operation that can fail. The
// run names each one in its table of call sites (deployment_run.hpp), with
// the number that is the second group of its address; the parts below the
// run only pass it on to raise_fatal_error.
enum class call_site : std::uint16_t;

// Where the failing operation was called in the deployment run, shown as
// "XXXX:XXXX": a fixed first group for the program's code and the number of
// the call site as the second.
struct error_location {
  std::uint16_t segment;
  std::uint16_t offset;
  friend bool operator==(const error_location&, const error_location&) = default;
};

inline constexpr std::uint16_t code_segment = 0x1A5C;

constexpr error_location location_of(call_site where) noexcept {
  return {code_segment, static_cast<std::uint16_t>(where)};
}

// The one failure type of the program. what() is the message text of the
// error number; main is the only place that catches it. Made and copied
// without allocating, so that a failure still reaches its report when memory
// has run out.
class fatal_error : public std::exception {
 public:
  fatal_error(kestrovan::error_number number, error_location location) noexcept
      : error_number_(number), location_(location) {}

  const char* what() const noexcept override;
  kestrovan::error_number error_number() const noexcept { return error_number_; }
  error_location location() const noexcept { return location_; }

 private:
  kestrovan::error_number error_number_;
  error_location location_;
};

// Throws fatal_error for the number at the location of `where`: the call
// site that the operation's caller in the run gave it.
[[noreturn]] void raise_fatal_error(error_number number, call_site where);

}  // namespace kestrovan
