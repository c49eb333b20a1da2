#include "platform/clock.hpp"

#include <cstdint>
#include <ctime>
#include <limits>

namespace kestrovan {

// A 32-bit time_t ends in January 2038; 32-bit glibc has a 64-bit one with
// _TIME_BITS=64 (CMakeLists.txt).
static_assert(std::numeric_limits<time_t>::max() >= std::numeric_limits<std::int64_t>::max(),
              "time_t has fewer than 64 bits here, so its clock ends in 2038: Kestrovan needs a 64-bit time_t");

std::optional<time_of_day> local_time_of_day() noexcept {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return std::nullopt;
  tm local{};
  // Fails for a time whose year does not fit an int.
  if (localtime_r(&now.tv_sec, &local) == nullptr) return std::nullopt;
  return time_of_day{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace kestrovan
