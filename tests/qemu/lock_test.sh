# The run lock between the native build and the one under qemu-user. While
# a run of one holds the lock, stopped by strace at its read of sector 551
# under the lock, a run of the other tries the lock in pauses: the same
# byte, one beyond 2^31 (2^31 - 2 + 126), as /proc/locks shows it held. Let
# go, the first deploys into 551, and the second reads 551 again under the
# lock, finds it taken and deploys as the second of two runs one after the
# other does.
#   bash tests/qemu/lock_test.sh NATIVE_KESTROVAN KESTROVAN EMULATOR...
source "$(dirname "$0")/../e2e/lib.sh"
need_frozen_clock
need cmp "$3"
source "$(dirname "$0")/../e2e/held_runs.sh"
program=$(realpath "$2")
at_noon=(env TZ=UTC LD_PRELOAD="$faketime_library" FAKETIME="2026-12-20 12:00:00.005")
native_run=("${at_noon[@]}" "$kestrovan" X:1 M:500)
other_run=("${at_noon[@]}" "${@:3}" "$program" X:1 M:500)
lock_byte=$((2147483648 - 2 + 126))

# lock_holder: the process that holds a write lock on that byte of
# ./twdata.dat, as /proc/locks shows it.
lock_holder() {
  awk -v inode=":$(stat -c %i twdata.dat)" -v byte=$lock_byte '
    $2 == "POSIX" && $4 == "WRITE" && substr($6, length($6) - length(inode) + 1) == inode &&
      $7 == byte && $8 == byte { print $5 }' /proc/locks
}
held_by() { [ -n "$1" ] && [ "$(lock_holder)" = "$1" ]; }

# What two runs one after the other leave.
reference=$(game_dir)
(cd "$reference" && head -c "$(end_of 1000)" /dev/zero > twdata.dat &&
  for run in 1 2; do "${bounded[@]}" "${native_run[@]}" > "out.$run" < /dev/null || exit; done) ||
  { fail "the native runs one after the other: exit status $?"; finish; }

for first in native other; do
  if [ $first = native ]; then second=other; else second=native; fi
  first_run=${first}_run[@] second_run=${second}_run[@]
  cd "$(game_dir)"
  head -c "$(end_of 1000)" /dev/zero > twdata.dat
  strace -f -o /dev/null -P twdata.dat -P "$PWD/twdata.dat" -e trace=pread64 \
    -e inject=pread64:signal=SIGSTOP:when=2 "${!first_run}" > out.first 2> err.first < /dev/null &
  holder=$!
  run=$(until_ready child_of "$holder") || true
  until_ready held_by "$run" || fail "the $first run took no lock on byte $lock_byte: $(lock_holder)"
  "${!second_run}" > out.second 2> err.second < /dev/null &
  beside=$!
  until_ready waiting_for_lock "$beside" || fail "the $second run did not wait for the $first one's lock"
  let_go
  [ "$status" = 0 ] || fail "the $first run: exit status $status: $(cat err.first)"
  await "$beside"
  [ "$status" = 0 ] || fail "the $second run: exit status $status: $(cat err.second)"
  cmp -s out.first "$reference/out.1" || fail "the $first run reported: $(cat -A out.first)"
  cmp -s out.second "$reference/out.2" || fail "the $second run reported: $(cat -A out.second)"
  cmp -s twdata.dat "$reference/twdata.dat" || fail "the data file differs: $(cmp twdata.dat "$reference/twdata.dat")"
done

finish
