#pragma once

#include <span>

#include "errors/error_number.hpp"

namespace kestrovan {

// How a platform's failure codes (errno values, GetLastError codes) are
// sorted into error numbers: the rows of the kind of call first, then the
// conditions of the storage device, which are the same for every call; a
// code that no row names is error 75, "Path/File access error".
template <typename Code>
struct system_error_row {
  Code code;
  error_number number;
};

template <typename Code>
constexpr error_number error_for(std::span<const system_error_row<Code>> call_rows,
                                 std::span<const system_error_row<Code>> device_rows, Code code) noexcept {
  for (const auto rows : {call_rows, device_rows}) {
    for (const auto& row : rows) {
      if (row.code == code) return row.number;
    }
  }
  return error_number::path_file_access_error;
}

}  // namespace kestrovan
