#pragma once

#include <cstdint>
#include <source_location>
#include <stdexcept>

namespace kestrovan {

// The error numbers that the program raises. The message of each is in the
// message table; a number without a row there reads "Unprintable error".
namespace error_number {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int type_mismatch = 13;
inline constexpr int out_of_string_space = 14;
inline constexpr int device_fault = 25;
inline constexpr int bad_file_name_or_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int file_already_open = 55;
inline constexpr int device_io_error = 57;
inline constexpr int disk_full = 61;
inline constexpr int bad_record_number = 63;
inline constexpr int too_many_files = 67;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
inline constexpr int path_file_access_error = 75;
inline constexpr int path_not_found = 76;
// Every one of the 1000 sectors was seen holding fighters.
inline constexpr int no_free_sector = 200;
inline constexpr int unprintable_error = 255;
}  // namespace error_number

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
  fatal_error(int error_number, error_location location);

  int error_number() const noexcept { return error_number_; }
  error_location location() const noexcept { return location_; }

 private:
  int error_number_;
  error_location location_;
};

// Throws fatal_error for error_number with the location of `where`: pass on
// the location that the operation's caller in the run gave it.
[[noreturn]] void raise_fatal_error(int error_number,
                                    const std::source_location& where = std::source_location::current());

}  // namespace kestrovan
