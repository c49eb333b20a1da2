# Helpers of the tests of runs side by side: processes looked up in /proc,
# polling, and a run that strace stops at its write, where it holds the run
# lock, until it is let go. Sourced after lib.sh.
need strace
strace -o /dev/null true 2> /dev/null || skip "strace cannot trace here"

# child_of PID: the process that PID started.
child_of() {
  local children
  children=$(processes_with 1 "$1")
  [ -n "$children" ] || return 1
  echo "${children%%$'\n'*}"
}

# ended PID: the process is gone, or a zombie not yet waited for.
ended() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2> /dev/null | cut -d' ' -f1)
  [ -z "$state" ] || [ "$state" = Z ]
}

# waiting_for_lock PID: the process sleeps in a pause between two tries of
# the run lock, the only sleep of a run whose output is not a terminal.
waiting_for_lock() {
  case "$(cat "/proc/$1/wchan" 2> /dev/null)" in
    *nanosleep*) return 0 ;;
  esac
  return 1
}

# A run in the foreground ends within a minute: "${bounded[@]}" COMMAND...
bounded=(timeout --kill-after=5 60)

# await PID: waits for a process that the script started in the background
# (a run, or the tracer of one), for at most 90 seconds, and sets $status to
# its exit status. One still there then fails the test and is killed, with
# what it started (a tracer's run, stopped or not).
await() {
  local pid=$1 chain=() _
  for _ in $(seq 1 1800); do
    ended "$pid" && break
    sleep 0.05
  done
  if ! ended "$pid"; then
    fail "process $pid did not end within 90 seconds"
    while [ -n "$pid" ] && [ "${#chain[@]}" -lt 8 ]; do
      chain+=("$pid")
      pid=$(child_of "$pid") || pid=
    done
    kill -KILL "${chain[@]}" 2> /dev/null || true
  fi
  status=0
  wait "$1" || status=$?
}

# until_ready CONDITION...: polls it for at most 20 seconds.
until_ready() {
  for _ in $(seq 1 400); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

has_line() { grep -q "$1" "$2"; }
# holds_run_lock PID: the process holds a write lock on ./twdata.dat, as
# /proc/locks shows it.
holds_run_lock() {
  local inode
  inode=$(stat -c %i twdata.dat 2> /dev/null) || return 1
  awk -v pid="$1" -v inode=":$inode" '$2 == "POSIX" && $4 == "WRITE" && $5 == pid &&
    substr($6, length($6) - length(inode) + 1) == inode { found = 1 } END { exit !found }' /proc/locks
}
# stopped PID: the process is stopped (by a signal, or by strace for one).
stopped() {
  case "$(sed 's/.*) //' "/proc/$1/stat" 2> /dev/null | cut -d' ' -f1)" in
    T | t) return 0 ;;
  esac
  return 1
}
ended_or_waiting() { ended "$1" || waiting_for_lock "$1"; }

# Without the kernel naming what a process sleeps in, no wait can be seen.
sleep 5 &
until_ready waiting_for_lock $! || skip "/proc/PID/wchan does not show a sleep"
kill $!

# held_at_write OUTPUT COMMAND...: the command, a run in the current
# directory, in the background under strace, which stops it at its write
# (the write is made, then the run stops before its close); returns once
# the run holds the lock. Sets $holder.
held_at_write() {
  local output=$1
  shift
  cp twdata.dat "$output.data" 2> /dev/null || : > "$output.data"
  strace -f -o /dev/null -P twdata.dat -P "$PWD/twdata.dat" -e trace=pwrite64 \
    -e inject=pwrite64:signal=SIGSTOP:when=1 "$@" > "$output" 2> "$output.err" < /dev/null &
  holder=$!
  # Its lines wait for the close: the record in the file, and the stop,
  # show that it got there.
  local run
  run=$(until_ready child_of "$holder") || fail "the run to hold the lock did not start"
  written_and_stopped() { ! cmp -s twdata.dat "$output.data" && stopped "$run"; }
  until_ready written_and_stopped || fail "the run to hold the lock did not reach its write"
}

# let_go: continues the run of held_at_write (it may not have stopped yet)
# until it ends. Sets $status to its exit status.
let_go() {
  local run
  run=$(child_of "$holder") || fail "the held run is gone"
  continued_and_ended() { kill -CONT "$1" 2> /dev/null; ended "$1"; }
  [ -z "$run" ] || until_ready continued_and_ended "$run" || fail "the held run did not end"
  await "$holder"
}
