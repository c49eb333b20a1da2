#pragma once

#include <cerrno>
#include <ctime>

namespace kestrovan {

// Sleeps for the milliseconds through `sleep` (nanosleep, or the seam's): a
// signal whose handler returns (a stop and a continue, say) interrupts the
// sleep, and the rest of it follows.
inline void sleep_whole(int (*sleep)(const timespec* length, timespec* left), long long milliseconds) noexcept {
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000L};
  while (sleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace kestrovan
