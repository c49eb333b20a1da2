# Runs side by side in one game directory, all at noon, so that they all
# draw the same sectors: from the sector it accepts to its close a run keeps
# the others out, so no two deploy into one sector, and a failed write puts
# back nothing that another run wrote; a run that holds the lock and is
# stopped keeps the others waiting ten seconds at most. strace holds the runs
# where a race would hurt.
source "$(dirname "$0")/lib.sh"
need_frozen_clock
need cmp
source "$(dirname "$0")/held_runs.sh"

noon_run=(env TZ=UTC LD_PRELOAD="$faketime_library" FAKETIME="2026-12-20 12:00:00.005" "$kestrovan" X:1 M:500)

# A data file of 1000 free sectors behind a header of arbitrary bytes.
free_universe() {
  { head -c "$(offset_of 1)" /dev/urandom; head -c $((record_size * 1000)) /dev/zero; } > twdata.dat
}

# Twenty runs one after the other: what the runs side by side must leave.
cd "$(game_dir)"
free_universe
cp twdata.dat "$scratch/universe"
for i in $(seq 1 20); do
  "${bounded[@]}" "${noon_run[@]}" > "out.$i" < /dev/null
done
one_by_one=$PWD
sectors=$(sed -n 's/^Sector *\([0-9]*\) Targetted.*/\1/p' out.* | sort -u | wc -l)
[ "$sectors" = 20 ] || fail "twenty runs one after the other took $sectors sectors"

# Twenty runs started at once, each console write slowed by 50 ms: without
# the lock all of them read sector 551 free before the first writes it.
cd "$(game_dir)"
cp "$scratch/universe" twdata.dat
pids=()
for i in $(seq 1 20); do
  (
    until_ready test -e go
    exec "${bounded[@]}" strace -f -o /dev/null -e trace=write -e inject=write:delay_enter=50000 "${noon_run[@]}"
  ) > "out.$i" 2> "err.$i" < /dev/null &
  pids+=($!)
done
touch go
for i in $(seq 1 20); do
  await "${pids[i - 1]}"
  [ "$status" = 0 ] || fail "run $i: exit status $status: $(cat "err.$i")"
done
taken=$(sed -n 's/^Sector *\([0-9]*\) Targetted.*/\1/p' out.* | sort)
[ "$(echo "$taken" | sort -u | wc -l)" = 20 ] || fail "twenty runs at once took the sectors" $taken
# Each record as its run reported it: the fighter count of its line F.
for i in $(seq 1 20); do
  read -r count sector < <(sed -n 's/^ *\(-*[0-9]*\)  Fighters invading sector *\([0-9]*\) .*/\1 \2/p' "out.$i") || true
  [ -n "$sector" ] || { fail "run $i reported no deployment"; continue; }
  expected=$(printf '%02x%02x' $((count & 255)) $((count >> 8 & 255)))
  held=$(hex_of twdata.dat $(($(offset_of "$sector") + count_at)) 2)
  [ "$held" = "$expected" ] || fail "run $i reported $count fighters in sector $sector, the record holds $held"
done
cmp -s "$one_by_one/twdata.dat" twdata.dat ||
  fail "the data file differs from twenty runs one after the other: $(cmp "$one_by_one/twdata.dat" twdata.dat)"
[ "$(grep -h 'Fighters invading' out.* | sort)" = "$(grep -h 'Fighters invading' "$one_by_one"/out.* | sort)" ] ||
  fail "the runs at once reported other deployments than the runs one after the other"

# A torn write beside a run deploying into the same sector. The first run
# stops at its write, which then fails; the second starts meanwhile and must
# wait, or it deploys and the first run's rollback tears its record. A third
# run waiting there and ended by SIGTERM ends as the signal ends it.
cd "$(game_dir)"
head -c $(($(end_of 551) + 500)) /dev/urandom > twdata.dat
printf '\0\0' | dd of=twdata.dat bs=1 seek=$(($(offset_of 551) + count_at)) conv=notrunc status=none
cp twdata.dat before
mkdir alone
cp before alone/twdata.dat
(cd alone && "${bounded[@]}" "${noon_run[@]}" > out < /dev/null)

strace -f -o /dev/null -P twdata.dat -P "$PWD/twdata.dat" -e trace=pwrite64 \
  -e inject=pwrite64:error=EIO:signal=SIGSTOP:when=1 "${noon_run[@]}" > out.torn 2> err.torn < /dev/null &
tracer=$!
torn=$(until_ready child_of "$tracer") || fail "the first run did not start"
locked_and_stopped() { holds_run_lock "$torn" && stopped "$torn"; }
until_ready locked_and_stopped || fail "the first run did not reach its write"
"${noon_run[@]}" > out.beside < /dev/null &
beside=$!
until_ready ended_or_waiting "$beside" || fail "the second run neither ended nor waited"
if ! ended "$beside"; then
  "${noon_run[@]}" > out.ended < /dev/null &
  ended=$!
  until_ready waiting_for_lock "$ended" || fail "the third run did not wait"
  kill -TERM "$ended"
  await "$ended"
  expect_status 143
  if grep -q "Targetted" out.ended; then fail "the third run went on past the lock"; fi
fi
# The first run may not have stopped yet: continue it until it reports.
torn=$(child_of "$tracer") || fail "the first run is gone"
until_ready sh -c 'kill -CONT "$1" 2> /dev/null; grep -q "Device I/O error" "$2"' sh "$torn" out.torn ||
  fail "the first run did not fail"
await "$tracer"
expect_status 1
await "$beside"
expect_status 0
cmp -s out.beside alone/out || fail "the second run reported otherwise than a run alone"
cmp -s twdata.dat alone/twdata.dat || fail "the second run's record is torn: $(cmp twdata.dat alone/twdata.dat)"

# A run stopped while it holds the lock (here just after its write; Ctrl-Z
# could stop it there): a run beside it tries the lock in pauses for ten
# seconds, then ends with "Permission denied" where it takes the lock, and
# nothing is written; the stopped run, continued, deploys. The run beside
# it has a clock, and so pauses, that go ten times as fast: its ten seconds
# take one. That the pauses add up to the limit, PosixDataFile's test of the
# wait checks.
cd "$(game_dir)"
free_universe
cp twdata.dat before
mkdir alone
cp before alone/twdata.dat
(cd alone && "${bounded[@]}" "${noon_run[@]}" > out.1 < /dev/null && cp twdata.dat one &&
  "${bounded[@]}" "${noon_run[@]}" > out.2 < /dev/null)
{ banner; printf '\nPermission denied in module KESTROV  at address %s\n' "$(address_of "locking the data file and reading the record again")"; } > expected

held_at_write out.held "${noon_run[@]}"
env TZ=UTC LD_PRELOAD="$faketime_library" FAKETIME="@2026-12-20 12:00:00 x10" "$kestrovan" X:1 M:500 > out < /dev/null &
waiting=$!
until_ready waiting_for_lock "$waiting" || fail "the run beside the stopped one did not wait"
await "$waiting"
expect_status 1
expect_output expected
# The stopped run has made its write and holds the lock to its close.
cmp -s alone/one twdata.dat || fail "the run that gave up wrote: $(cmp alone/one twdata.dat)"
let_go
expect_status 0
cmp -s out.held alone/out.1 || fail "the stopped run, continued, reported otherwise than a run alone"

# The same stopped run let go while a run beside it waits: that run deploys
# as the second of two runs one after the other does.
cp before twdata.dat
held_at_write out.held "${noon_run[@]}"
"${noon_run[@]}" > out.beside < /dev/null &
beside=$!
until_ready waiting_for_lock "$beside" || fail "the run beside the stopped one did not wait"
let_go
expect_status 0
await "$beside"
expect_status 0
cmp -s out.beside alone/out.2 || fail "the run that waited reported otherwise than the second of two runs"
cmp -s twdata.dat alone/twdata.dat || fail "the data file differs from two runs one after the other"

finish
