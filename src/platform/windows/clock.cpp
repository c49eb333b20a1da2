/*
 * Reads the system's local time of day.
 */
#include "platform/clock.hpp"

#include <windows.h>

namespace kestrovan {

// GetLocalTime cannot fail.
std::optional<time_of_day> local_time_of_day() noexcept {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The division truncates, so 999 ms gives 99, never 100.
  return time_of_day{now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

}  // namespace kestrovan
