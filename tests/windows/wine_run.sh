#!/bin/sh
# wine_run.sh PREFIX PROGRAM.exe [ARG...]: runs a Windows program under Wine
# in the build's own prefix, which is made on first use. The tests' emulator
# (CMAKE_CROSSCOMPILING_EMULATOR).
#
# - Nothing outside PREFIX is touched: no desktop menu entries, no downloads.
# - A run under a frozen clock (libfaketime preloaded) must not start the
#   prefix's server or its services: with the clock standing still their
#   timers never fire and the run never ends. So the server is started here,
#   on the real clock, together with the services, and lingers a while after
#   the last program. NO_FAKE_STAT keeps the files' times real, or Wine would
#   take its configuration for stale and rebuild the prefix.
set -eu

# Early in the start of every process, Wine's loader maps a page of its own
# at the fixed address 0x7ffe0000. The loader itself lies at 0x7d000000, and
# with the address space randomized its heap begins anywhere in the gigabyte
# above it: now and then (once in some hundreds of runs here) on that page.
# The process then ends with status 1 before its program runs, silently under
# WINEDEBUG=-all. Without the randomization the heap begins right above the
# loader, so this script runs again without it wherever the system allows,
# and all that Wine starts from here inherits that.
if [ $((0x$(cat /proc/self/personality) & 0x40000)) -eq 0 ] && setarch -R true 2> /dev/null; then
  exec setarch -R sh "$0" "$@"
fi

prefix=$1
shift

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
export NO_FAKE_STAT=1

# Without the lock: what Wine starts here outlives the script.
real_clock() { env -u LD_PRELOAD -u FAKETIME "$@" 9>&-; }

mkdir -p "$prefix"
set +e
(
  set -e
  flock 9
  if [ ! -e "$prefix/.kestrovan-ready" ]; then
    real_clock wineboot --init > /dev/null 2>&1
    real_clock wineserver --wait
    touch "$prefix/.kestrovan-ready"
  fi
  # Starts the server unless one runs already; the first program it serves
  # brings up the services.
  if real_clock wineserver --persistent=60 2> /dev/null; then
    real_clock wine cmd.exe /c exit > /dev/null 2>&1 < /dev/null
  fi
) 9> "$prefix.lock"
status=$?
set -e
if [ "$status" -ne 0 ]; then
  echo "wine_run.sh: the prefix $prefix or its server could not be made ready (exit status $status)" >&2
  exit "$status"
fi

exec wine "$@"
