#pragma once

namespace kestrovan {

// The local time of day as the run reads it.
struct time_of_day {
  int hours;       // 0..23
  int minutes;     // 0..59
  int seconds;     // 0..59 (60 in a leap second)
  int hundredths;  // 0..99
};

}  // namespace kestrovan
