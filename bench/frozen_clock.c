/* Preloaded into both programs that bench/measure compares, so that both see
 * the same instant and search the same sectors: CLOCK_REALTIME stands still
 * at FROZEN_CLOCK, given as SECONDS.NANOSECONDS since the epoch. Other clocks
 * and an unset FROZEN_CLOCK go to the C library's clock_gettime.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

static struct timespec frozen;
static int is_frozen;

__attribute__((constructor)) static void read_frozen_clock(void) {
  const char *text = getenv("FROZEN_CLOCK");
  if (text == NULL) return;
  char *end;
  frozen.tv_sec = strtoll(text, &end, 10);
  frozen.tv_nsec = *end == '.' ? strtol(end + 1, NULL, 10) : 0;
  is_frozen = 1;
}

int clock_gettime(clockid_t clock, struct timespec *now) {
  if (is_frozen && clock == CLOCK_REALTIME) {
    *now = frozen;
    return 0;
  }
  typedef int clock_function(clockid_t, struct timespec *);
  clock_function *real = (clock_function *)dlsym(RTLD_NEXT, "clock_gettime");
  return real(clock, now);
}
