#include "platform/clock.hpp"

#include <windows.h>

namespace kestrovan {

time_of_day local_time_of_day() noexcept {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

}  // namespace kestrovan
