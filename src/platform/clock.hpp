#pragma once

#include <optional>

namespace kestrovan {

// The local time of day as the run reads it.
struct time_of_day {
  int hours;       // 0..23
  int minutes;     // 0..59
  int seconds;     // 0..59 (60 in a leap second)
  int hundredths;  // 0..99
};

// The local time of day from the system clock, or nothing when the clock
// cannot be read or its time not shown as a date: posix/clock.cpp,
// windows/clock.cpp.
std::optional<time_of_day> local_time_of_day() noexcept;

}  // namespace kestrovan
