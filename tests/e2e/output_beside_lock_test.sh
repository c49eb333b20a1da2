# The run lock is never held across output. As strace sees it, nothing is
# written from the lock on the data file to its close: not to a file, nor
# to a terminal (the screen and the plain text on one), nor before a
# failure's report. And twenty runs at once, each of whose writes takes a
# fifth of a second, all deploy: none waits on another's output.
source "$(dirname "$0")/lib.sh"
need strace script timeout grep dd
strace -o /dev/null true 2> /dev/null || skip "strace cannot trace here"

# writes_while_locked CALLS: the writes that CALLS (strace -y) shows between
# the run lock on twdata.dat and its close, after the line "locked"; empty
# when there are none. Fails when the trace shows no lock, or no write at all.
writes_while_locked() {
  grep -q 'F_SETLK, {l_type=F_WRLCK' "$1" || fail "no run lock in $1"
  grep -q '^write(' "$1" || fail "no write in $1"
  awk '{ call = tolower($0) }
       call ~ /twdata\.dat>, f_setlk, \{l_type=f_wrlck/ { locked = 1; print "locked"; next }
       call ~ /^close\([0-9]+<[^>]*twdata\.dat>\)/ { locked = 0 }
       locked && /^write\(/' "$1"
}
traced=(strace -qq -y -o calls -e trace=fcntl,write,close)

while IFS='|' read -r route arguments report; do
  cd "$(game_dir)"
  case $route in
    redirected) "${traced[@]}" "$kestrovan" $arguments > out < /dev/null || true ;;
    terminal | dumb)
      [ "$route" = dumb ] && term=dumb || term=xterm
      TERM=$term script -qec "$(printf '%q ' "${traced[@]}" "$kestrovan" $arguments)" /dev/null > out < /dev/null ||
        true
      ;;
  esac
  [ "$(writes_while_locked calls)" = locked ] ||
    fail "$route, $arguments: written while the lock was held: $(writes_while_locked calls)"
  if [ -n "$report" ]; then
    # The kept line, then the report on a line of its own.
    mapfile -t last < <(tr -d '\r' < out | tail -n 3)
    [[ ${last[0]} == "Sector "*" Targetted for Fighter Toss" && -z ${last[1]} && ${last[2]} == "$report"* ]] ||
      fail "$route, $arguments: the report does not follow the sector line: $(cat -A out)"
  else
    grep -q 'Done! ' out || fail "$route, $arguments: the run did not end normally: $(cat -A out)"
  fi
done <<'CASES'
redirected|X:1 M:500|
redirected|X:1 M:1E999|Overflow in module KESTROV  at address
terminal|X:1 M:500|
dumb|X:1 M:500|
CASES

# Twenty runs at once, in one game, each write to their output slowed.
cd "$(game_dir)"
head -c $((126 * 1000 + 19152)) /dev/zero > twdata.dat
runs=()
for i in $(seq 1 20); do
  timeout -k 5 60 strace -o /dev/null -e trace=write -e inject=write:delay_enter=200000 \
    "$kestrovan" X:1 M:500 > "out.$i" 2> "err.$i" < /dev/null &
  runs+=($!)
done
for i in $(seq 1 20); do
  status=0
  wait "${runs[$((i - 1))]}" || status=$?
  [ "$status" = 0 ] || fail "run $i of twenty slowed ones: exit status $status: $(tr -d '\r' < "out.$i" | tail -n 1)"
  grep -q '^Done! ' "out.$i" || fail "run $i of twenty slowed ones did not end normally"
  # Its record as it reported it. (Runs in the same hundredth draw the same
  # sectors, and a record of 0 fighters counts as free: two runs can deploy
  # into one sector.)
  sector=$(sed -n 's/^Sector *\([0-9]*\) Targetted.*/\1/p' "out.$i")
  [ -n "$sector" ] || continue
  note=$(dd if=twdata.dat bs=1 skip=$((126 * sector + 19026 + 43)) count=33 status=none | tr -d '\0')
  [ "$note" = "The Federation Claims this Sector" ] || fail "run $i reported sector $sector, which holds no record"
done

finish
