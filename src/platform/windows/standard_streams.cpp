#include "platform/standard_streams.hpp"

#include <windows.h>

#include "platform/windows/write_all.hpp"

namespace kestrovan {

void prepare_standard_streams() noexcept {
  // A parent may pass standard handles that it did not let the program
  // inherit: their values name nothing here, and the next handle opened, the
  // data file's, could take one of them and receive the banner. Each such
  // one is put on NUL. No handle at all (0) names nothing either, but no
  // handle opened later can take its place.
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE found = GetStdHandle(stream);
    if (found == nullptr || found == INVALID_HANDLE_VALUE) continue;
    if (GetFileType(found) != FILE_TYPE_UNKNOWN || GetLastError() != ERROR_INVALID_HANDLE) continue;
    const HANDLE nothing = CreateFileW(L"NUL", stream == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    SetStdHandle(stream, nothing);
  }
  // A reader gone away and a full disk are failed writes already: Windows
  // has no signals for them.
}

void write_to_standard_output(std::string_view bytes) noexcept { write_all(handle_of(standard_output), bytes); }

}  // namespace kestrovan
