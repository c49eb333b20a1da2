# kestrovan.exe under Wine beside a run of the Linux build that strace stops
# while it holds the run lock: Wine's locks are the system's, so the Windows
# run tries the lock in pauses for ten seconds, then ends with the report
# that the Linux run gives there, and writes nothing; let go while it waits
# (meanwhile, beside another stopped run), it deploys as the second of two
# Linux runs one after the other does.
#   bash tests/windows/lock_wait_test.sh LINUX_KESTROVAN KESTROVAN_EXE WINE_PREFIX
source "$(dirname "$0")/../e2e/lib.sh"
need wine cmp
source "$(dirname "$0")/frozen_clock.sh"
source "$(dirname "$0")/../e2e/held_runs.sh"
windows_program=$(realpath "$2")
wine_run=(sh "$(dirname "$0")/wine_run.sh" "$3")

at_noon=(env TZ=UTC LD_PRELOAD="$faketime_library" FAKETIME="2026-12-20 12:00:00.005")
linux_run=("${at_noon[@]}" "$kestrovan" X:1 M:500)
windows_run=("${at_noon[@]}" "${wine_clock[@]}" "${wine_run[@]}" "$windows_program" X:1 M:500)

# What two Linux runs one after the other leave.
cd "$(game_dir)"
head -c "$(end_of 1000)" /dev/zero > twdata.dat
cp twdata.dat before
mkdir alone
cp before alone/twdata.dat
(cd alone && "${bounded[@]}" "${linux_run[@]}" > out.1 < /dev/null && cp twdata.dat one &&
  "${bounded[@]}" "${linux_run[@]}" > out.2 < /dev/null)

# windows_waits_for_lock OUTPUT: the Windows run that writes OUTPUT sleeps
# in a pause between two tries of the run lock. Past the line before the
# open, the program's only sleep is that pause, which Wine makes a select
# with nothing but a time-out; the run is the process of this test's session
# in this directory whose command line starts with the program, by its
# Windows path (64-bit Wine, which 32-bit Wine's loader hands a 64-bit
# program to) or by this machine's (32-bit Wine).
windows_path=$(printf 'Z:%s' "${windows_program//\//\\}")
session=$(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f4)
windows_waits_for_lock() {
  local pid command
  has_line "Opening Twdata.Dat" "$1" || return 1
  for pid in $(processes_with 3 "$session"); do
    command=$(tr '\0' ' ' < "/proc/$pid/cmdline" 2> /dev/null) || continue
    [[ $command == "$windows_path "* || $command == "$windows_program "* ]] || continue
    [ "$(readlink "/proc/$pid/cwd")" = "$PWD" ] || continue
    grep -qx do_select /proc/"$pid"/task/*/wchan 2> /dev/null && return 0
  done
  return 1
}

# A Windows run and a Linux one beside a stopped Linux run: both give up
# after the limit. Meanwhile, in another game directory, a Windows run is
# let go while it waits.
held_at_write out.held "${linux_run[@]}"
stopped_holder=$holder
"${linux_run[@]}" > out.linux < /dev/null &
linux=$!
"${bounded[@]}" "${windows_run[@]}" > out < /dev/null &
windows=$!
giving_up=$PWD

# Let go while the Windows run waits.
cd "$(game_dir)"
cp "$giving_up/before" twdata.dat
held_at_write out.held "${linux_run[@]}"
"${windows_run[@]}" > out.beside < /dev/null &
beside=$!
until_ready windows_waits_for_lock out.beside || fail "the Windows run did not wait for the lock"
let_go
expect_status 0
await "$beside"
expect_status 0
cmp -s out.beside "$giving_up/alone/out.2" ||
  { fail "the Windows run that waited reported otherwise:"; diff <(cat -A "$giving_up/alone/out.2") <(cat -A out.beside) || true; }
cmp -s twdata.dat "$giving_up/alone/twdata.dat" || fail "the data file differs from two Linux runs one after the other"

cd "$giving_up"
await "$windows"
expect_status 1
await "$linux"
[ "$status" = 1 ] || fail "the Linux run beside the stopped one: exit status $status"
cmp -s out out.linux ||
  { fail "the Windows run reported otherwise:"; diff <(cat -A out.linux) <(cat -A out) || true; }
grep -q "Permission denied" out || fail "the Windows run did not report Permission denied"
cmp -s alone/one twdata.dat || fail "a run that gave up wrote: $(cmp alone/one twdata.dat)"
holder=$stopped_holder
let_go
expect_status 0

finish
