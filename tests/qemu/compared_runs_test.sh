# The program under qemu-user against the native build of the same sources:
# the runs of tests/e2e/compared_runs.sh, a clock that cannot be read, and
# the run lock between the two builds.
#   bash tests/qemu/compared_runs_test.sh NATIVE_KESTROVAN KESTROVAN EMULATOR...
source "$(dirname "$0")/../e2e/lib.sh"
need_frozen_clock
need cmp "$3"
program=$(realpath "$2")
emulator=("${@:3}")

source "$(dirname "$0")/../e2e/compared_runs.sh"
native=$kestrovan
other=("${emulator[@]}" "$program")
machine=$3
compared_runs
# 10^17 seconds on, a time of day that the C library cannot show as a date.
both +1e17 : X:1 M:500
echo "$compared runs compared"

# The run lock, one byte beyond 2^31 (2^31 - 2 + 126): while a run of one
# build holds it, stopped by strace at its read of sector 551 under the lock,
# a run of the other waits for that byte, as /proc/locks shows, then reads
# sector 551 again, finds it taken and deploys elsewhere: the data file is
# that of two runs one after the other.
if ! command -v strace > /dev/null || ! strace -o /dev/null true 2> /dev/null; then
  echo "skipped: strace cannot hold a run here"
  finish
  exit 0
fi
lock_byte=$((2147483648 - 2 + 126))
noon=(env TZ=UTC LD_PRELOAD="$faketime_library" FAKETIME="2026-12-20 12:00:00.005")

# locker HOW: the process that holds (HOW is "holds") or waits for ("waits")
# the lock on the byte of ./twdata.dat.
locker() {
  local inode
  inode=$(stat -c %i twdata.dat)
  awk -v how="$1" -v inode=":$inode" -v byte=$lock_byte '
    { waits = ($2 == "->"); f = waits ? 3 : 2 }
    $(f) == "POSIX" && $(f + 2) == "WRITE" && substr($(f + 4), length($(f + 4)) - length(inode) + 1) == inode &&
      $(f + 5) == byte && $(f + 6) == byte && waits == (how == "waits") { print $(f + 3) }' /proc/locks
}
# within CONDITION...: true once CONDITION holds, polled for at most 20 seconds.
within() {
  local tries=400
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}
held() { [ -n "$(locker holds)" ]; }
waits() { [ "$(locker waits)" = "$1" ]; }

reference=$(game_dir)
(cd "$reference" && head -c $(($(offset_of 1000) + 126)) /dev/zero > twdata.dat &&
  for run in 1 2; do "${noon[@]}" "$native" X:1 M:500 > "out.$run" < /dev/null; done)
for holder in native other; do
  if [ $holder = native ]; then first=("$native") second=("${other[@]}"); else first=("${other[@]}") second=("$native"); fi
  cd "$(game_dir)"
  head -c $(($(offset_of 1000) + 126)) /dev/zero > twdata.dat
  strace -f -o /dev/null -P twdata.dat -P "$PWD/twdata.dat" -e trace=pread64 -e inject=pread64:signal=SIGSTOP:when=2 \
    "${noon[@]}" "${first[@]}" X:1 M:500 > out.first 2> err.first < /dev/null &
  tracer=$!
  within held || fail "$holder: the first run took no lock on byte $lock_byte"
  read -r first_run < "/proc/$tracer/task/$tracer/children" || true
  [ "$(locker holds)" = "$first_run" ] || fail "$holder: the lock is held by $(locker holds), not the first run"
  "${noon[@]}" "${second[@]}" X:1 M:500 > out.second 2> err.second < /dev/null &
  waiting=$!
  within waits "$waiting" || fail "$holder holding the lock: the second run did not wait for it"
  # Continued until it has written: the stop may come after the first signal.
  within sh -c 'kill -CONT "$1" 2> /dev/null; grep -q "^Done! " "$2"' sh "$first_run" out.first ||
    fail "$holder: the first run did not go on"
  wait "$tracer" || fail "$holder: the first run ended with status $?: $(cat err.first)"
  wait "$waiting" || fail "$holder: the second run ended with status $?: $(cat err.second)"
  cmp -s out.first "$reference/out.1" || fail "$holder: the first run reported: $(cat -A out.first)"
  cmp -s out.second "$reference/out.2" || fail "$holder: the second run reported: $(cat -A out.second)"
  cmp -s twdata.dat "$reference/twdata.dat" || fail "$holder: the data file differs: $(cmp twdata.dat "$reference/twdata.dat")"
done

finish
