#pragma once

#include <optional>

#include "time_of_day.hpp"

namespace kestrovan {

// The local time of day from the system clock, or nothing when the clock
// cannot be read or its time not shown as a date: posix/clock.cpp,
// windows/clock.cpp.
std::optional<time_of_day> local_time_of_day() noexcept;

}  // namespace kestrovan
