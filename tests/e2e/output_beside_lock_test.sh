# The run lock is never held across output. As strace sees it, nothing is
# written from the lock on the data file to its close: not to a file, nor
# to a terminal (the screen and the plain text on one), nor before a
# failure's report, also on a terminal after a failure under the lock (the
# record read again), where the screen is given back and a key awaited too.
# And twenty runs at once, each of whose writes takes a fifth of a second,
# all deploy: none waits on another's output.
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
traced=(strace -qq -y -o calls -e trace=fcntl,write,close,pread64)
# keys: a key each tenth of a second for ten seconds, for the key wait after
# a report on a terminal; they end with the run that reads them.
keys() {
  for _ in $(seq 100); do printf x; sleep 0.1; done
}
# plain_lines: ./out without its control sequences and line ends.
plain_lines() {
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b[78]//g' -e 's/\r//g' out
}

# Each case: the route, the arguments, a failure that strace injects into the
# calls on a data file of zeros (whose first draw is free), and for a run
# that fails, the line that the report follows after a blank one, and the
# report.
while IFS='|' read -r route arguments injection before report; do
  cd "$(game_dir)"
  calls=("${traced[@]}") terminal=""
  if [ -n "$injection" ]; then
    head -c "$(end_of 1000)" /dev/zero > twdata.dat
    # Traced on the data file and the terminal only, where its calls count.
    calls+=(-P "$PWD/twdata.dat" -e inject="$injection") terminal='-P "$(tty)" '
  fi
  case $route in
    redirected) "${calls[@]}" "$kestrovan" $arguments > out < /dev/null || true ;;
    terminal | dumb)
      [ "$route" = dumb ] && term=dumb || term=xterm
      keys | TERM=$term timeout -k 5 30 script -qec \
        "stty -echo; $(printf '%q ' "${calls[@]}")$terminal$(printf '%q ' "$kestrovan" $arguments)" /dev/null > out ||
        true
      ;;
  esac
  [ "$(writes_while_locked calls)" = locked ] ||
    fail "$route, $arguments${injection:+, $injection}: written while the lock was held: $(writes_while_locked calls)"
  if [ -n "$report" ]; then
    # The line before, then the report on a line of its own.
    mapfile -t lines < <(plain_lines)
    at=$(printf '%s\n' "${lines[@]}" | grep -n -m 1 -F "$report" | cut -d: -f1 || true)
    [[ -n $at && $at -gt 2 && ${lines[$((at - 3))]} == $before && -z ${lines[$((at - 2))]} &&
       ${lines[$((at - 1))]} == "$report"* ]] ||
      fail "$route, $arguments${injection:+, $injection}: the report does not follow \"$before\": $(cat -A out)"
  else
    grep -q 'Done! ' out || fail "$route, $arguments: the run did not end normally: $(cat -A out)"
  fi
done <<'CASES'
redirected|X:1 M:500|||
redirected|X:1 M:1E999||Sector * Targetted for Fighter Toss|Overflow in module KESTROV  at address
terminal|X:1 M:500|||
terminal|X:1 M:500|pread64:error=EIO:when=2|Opening Twdata.Dat for input/output...|Device I/O error in module KESTROV  at address
dumb|X:1 M:500|||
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
