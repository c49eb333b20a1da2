#pragma once

#include <cstdint>

namespace kestrovan {

// The error numbers that the program raises, 1..255. The message of each is
// in the message table; a number without a row there reads "Unprintable
// error".
enum class error_number : std::uint8_t {
  illegal_function_call = 5,
  overflow = 6,
  out_of_memory = 7,
  type_mismatch = 13,
  out_of_string_space = 14,
  device_fault = 25,
  bad_file_name_or_number = 52,
  file_not_found = 53,
  file_already_open = 55,
  device_io_error = 57,
  disk_full = 61,
  bad_record_number = 63,
  too_many_files = 67,
  device_unavailable = 68,
  permission_denied = 70,
  disk_not_ready = 71,
  disk_media_error = 72,
  path_file_access_error = 75,
  path_not_found = 76,
  // Every one of the 1000 sectors was seen holding fighters.
  no_free_sector = 200,
  unprintable_error = 255,
};

}  // namespace kestrovan
