// The time of day frozen for the 32-bit Wine processes of the Windows tests,
// as libfaketime freezes it for the 64-bit ones (tests/windows/frozen_clock.sh):
// preloaded into them, it answers the calls for the real-time clock with the
// time in FAKETIME, "YYYY-MM-DD HH:MM:SS[.FRACTION]", local time in TZ. 32-bit
// Wine asks the C library through the 64-bit-time calls (__clock_gettime64
// and its kin), which libfaketime's i386 build does not take. The monotonic
// clocks run on: the waits of Wine and of the program end as they would.
// Without FAKETIME, or in a program named in FAKETIME_SKIP_CMDS (a comma
// list), nothing is frozen; a FAKETIME of another form ends the process,
// so that no test runs on the real clock by mistake.
//   i686-linux-gnu-g++ -shared -fPIC -o frozen_clock.so frozen_clock.cpp
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

// The C library's 64-bit-time types on a 32-bit machine: the nanoseconds
// and microseconds in the low half of a 64-bit field.
struct timespec64 {
  int64_t seconds;
  int64_t nanoseconds;
};
struct timeval64 {
  int64_t seconds;
  int64_t microseconds;
};

using clock_call = int (*)(clockid_t, timespec64*);
using mktime_call = int64_t (*)(struct tm*);

clock_call real_clock = nullptr;
bool frozen = false;
timespec64 frozen_at{};

[[noreturn]] void refuse(const char* why) {
  const char* value = getenv("FAKETIME");
  dprintf(2, "frozen_clock: FAKETIME=\"%s\": %s\n", value ? value : "", why);
  _exit(127);
}

bool skipped() {
  const char* skip = getenv("FAKETIME_SKIP_CMDS");
  if (skip == nullptr) return false;
  const size_t length = strlen(program_invocation_short_name);
  for (const char* name = skip; *name != '\0';) {
    const char* end = strchr(name, ',');
    const size_t size = end ? static_cast<size_t>(end - name) : strlen(name);
    if (size == length && strncmp(name, program_invocation_short_name, size) == 0) return true;
    if (end == nullptr) break;
    name = end + 1;
  }
  return false;
}

[[gnu::constructor]] void freeze() {
  real_clock = reinterpret_cast<clock_call>(dlsym(RTLD_NEXT, "__clock_gettime64"));
  const char* value = getenv("FAKETIME");
  if (value == nullptr || skipped()) return;
  struct tm local{};
  int used = 0;
  if (sscanf(value, "%4d-%2d-%2d %2d:%2d:%2d%n", &local.tm_year, &local.tm_mon, &local.tm_mday, &local.tm_hour,
             &local.tm_min, &local.tm_sec, &used) != 6) {
    refuse("not YYYY-MM-DD HH:MM:SS[.FRACTION]");
  }
  int64_t nanoseconds = 0;
  const char* rest = value + used;
  if (*rest == '.') {
    int64_t scale = 100000000;
    for (++rest; *rest >= '0' && *rest <= '9'; ++rest, scale /= 10) nanoseconds += (*rest - '0') * scale;
  }
  if (*rest != '\0') refuse("not YYYY-MM-DD HH:MM:SS[.FRACTION]");
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;
  // mktime with a 64-bit result: the dates after 2038 too.
  const auto local_to_seconds = reinterpret_cast<mktime_call>(dlsym(RTLD_DEFAULT, "__mktime64"));
  if (local_to_seconds == nullptr) refuse("the C library has no __mktime64");
  const int64_t seconds = local_to_seconds(&local);
  if (seconds == -1) refuse("no such local time");
  frozen_at = {seconds, nanoseconds};
  frozen = true;
}

bool is_real_time(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

int read_clock(clockid_t clock, timespec64* now) {
  if (frozen && is_real_time(clock)) {
    *now = frozen_at;
    return 0;
  }
  if (real_clock == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real_clock(clock, now);
}

}  // namespace

extern "C" {

int __clock_gettime64(clockid_t clock, timespec64* now) {
  return read_clock(clock, now);
}

int clock_gettime(clockid_t clock, struct timespec* now) noexcept {
  timespec64 wide{};
  if (read_clock(clock, &wide) != 0) return -1;
  now->tv_sec = static_cast<time_t>(wide.seconds);
  now->tv_nsec = static_cast<long>(wide.nanoseconds);
  return 0;
}

int __gettimeofday64(timeval64* now, void*) {
  timespec64 wide{};
  if (read_clock(CLOCK_REALTIME, &wide) != 0) return -1;
  if (now != nullptr) *now = {wide.seconds, wide.nanoseconds / 1000};
  return 0;
}

int gettimeofday(struct timeval* now, void*) noexcept {
  timespec64 wide{};
  if (read_clock(CLOCK_REALTIME, &wide) != 0) return -1;
  now->tv_sec = static_cast<time_t>(wide.seconds);
  now->tv_usec = static_cast<suseconds_t>(wide.nanoseconds / 1000);
  return 0;
}

int64_t __time64(int64_t* now) {
  timespec64 wide{};
  if (read_clock(CLOCK_REALTIME, &wide) != 0) return -1;
  if (now != nullptr) *now = wide.seconds;
  return wide.seconds;
}

time_t time(time_t* now) noexcept {
  const auto seconds = static_cast<time_t>(__time64(nullptr));
  if (now != nullptr) *now = seconds;
  return seconds;
}

}  // extern "C"
