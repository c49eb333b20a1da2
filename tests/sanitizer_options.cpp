// The settings of the sanitizers, built into each program of the sanitizer
// build (KESTROVAN_SANITIZE): the pseudo-terminal tests start the program with
// an environment of their own, without ASAN_OPTIONS. The tests that scripts
// run set ASAN_OPTIONS, which adds to these (tests/CMakeLists.txt).
//
// verify_asan_link_order=0: libfaketime, preloaded to freeze the clock,
// comes before a shared runtime of the sanitizer (g++'s), which would then
// refuse to start. allocator_release_to_os_interval_ms=-1: the allocator
// gives no memory back in the background, which has clashed with
// libfaketime's start.
// LeakSanitizer needs /proc, which a jail may lack; there the sanitizer
// cannot read ASAN_OPTIONS either (it reads /proc/self/environ), so the
// check is left out here.

#include <unistd.h>

extern "C" const char* __asan_default_options();
extern "C" const char* __ubsan_default_options();

extern "C" const char* __asan_default_options() {
  if (access("/proc/self/environ", R_OK) != 0) {
    return "verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1:detect_leaks=0";
  }
  return "verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
