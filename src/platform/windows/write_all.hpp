#pragma once

#include <windows.h>

#include <algorithm>
#include <string_view>

namespace kestrovan {

// The handle of a standard stream (descriptor 0, 1 or 2) as the program holds
// it now: prepare_standard_streams may have put NUL in the place of one.
inline HANDLE handle_of(int fd) noexcept {
  constexpr DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return fd >= 0 && fd <= 2 ? GetStdHandle(streams[fd]) : INVALID_HANDLE_VALUE;
}

// Writes all of bytes to the handle as they are, in as few WriteFile requests
// as it takes. A failed write ends it unreported: the program ignores
// failures of everything it writes this way (the console, the report, the
// prompt).
inline void write_all(HANDLE handle, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const auto request = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!WriteFile(handle, bytes.data(), request, &put, nullptr) || put == 0) return;
    bytes.remove_prefix(put);
  }
}

}  // namespace kestrovan
