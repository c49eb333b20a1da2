# The signals a run takes over, as strace sees them. With its output
# redirected it holds nothing of a terminal: it ignores, for good, the
# interrupt keys, a broken pipe and the file size limit, and leaves every
# other signal alone. On a terminal, also one that takes no control sequences
# and whose modes only the key wait changes, it hands the terminal back on a
# stop or an end. An interrupt that comes at any of those calls either ends
# the run before it has done anything, or changes nothing: a run that shows
# "Done!" has written its record and ends with its own status.
source "$(dirname "$0")/lib.sh"
need strace setsid script
strace -o /dev/null true 2> /dev/null || skip "strace cannot trace here"

traced_run=(strace -qq -o calls -e trace=rt_sigaction,rt_sigprocmask "$kestrovan" X:1 M:500)

# Redirected, in a session of its own without a terminal.
cd "$(game_dir)"
setsid -w "${traced_run[@]}" > out < /dev/null || fail "the redirected run failed"
calls=$(sed 's/[,{].*//' calls | tr '\n' ' ')
expected="rt_sigaction(SIGPIPE rt_sigaction(SIGXFSZ rt_sigaction(SIGINT rt_sigaction(SIGQUIT "
[ "$calls" = "$expected" ] || fail "redirected, the signal calls are: $calls"

# On a terminal with TERM=dumb: plain text, and handlers for the stops, the
# continue and the ends; but a signal that the parent ignored (nohup, or
# trap '' HUP TSTP) stays ignored, with no handler.
while IFS='|' read -r ignoring expected; do
  cd "$(game_dir)"
  TERM=dumb script -qec "$ignoring exec $(printf '%q ' "${traced_run[@]}")" /dev/null > /dev/null < /dev/null ||
    fail "the run on a terminal failed"
  handled=$(grep -o '^rt_sigaction(SIG[A-Z]*, {sa_handler=0x' calls | sed 's/^rt_sigaction(//; s/,.*//' | paste -sd ' ' -)
  [ "$handled" = "$expected" ] || fail "on a terminal${ignoring:+ after $ignoring}, handlers for: $handled"
done <<'CASES'
|SIGTERM SIGHUP SIGTSTP SIGTTIN SIGTTOU SIGCONT
trap '' HUP TSTP;|SIGTERM SIGTTIN SIGTTOU SIGCONT
CASES

# interrupted_at ROUTE SIGNAL N: a run of ROUTE (redirected, terminal) with
# SIGNAL sent at its Nth signal call. Sets $status, and $shown to whether it
# showed "Done!".
interrupted_at() {
  local injected=(strace -o /dev/null -e trace=rt_sigaction -e "inject=rt_sigaction:signal=$2:when=$3")
  status=0
  if [ "$1" = redirected ]; then
    setsid -w "${injected[@]}" "$kestrovan" X:1 M:500 > out < /dev/null || status=$?
  else
    TERM=xterm script -qec "$(printf '%q ' "${injected[@]}" "$kestrovan" X:1 M:500); echo \$? > status" \
      /dev/null > out < /dev/null || true
    status=$(cat status)
  fi
  shown=false
  if grep -q 'Done! ' out; then shown=true; fi
}
for route in redirected terminal; do
  cd "$(game_dir)"
  if [ $route = redirected ]; then
    setsid -w strace -qq -o calls -e trace=rt_sigaction "$kestrovan" X:1 M:500 > /dev/null < /dev/null
  else
    TERM=xterm script -qec "$(printf '%q ' strace -qq -o calls -e trace=rt_sigaction "$kestrovan" X:1 M:500)" \
      /dev/null > /dev/null < /dev/null
  fi
  calls=$(grep -c '^rt_sigaction(' calls)
  for signal in SIGINT SIGQUIT; do
    for ((n = 1; n <= calls; n++)); do
      cd "$(game_dir)"
      interrupted_at $route $signal $n
      what="$route, $signal at signal call $n of $calls"
      if $shown; then
        [ "$status" = 0 ] || fail "$what: \"Done!\" shown, exit status $status"
        grep -aq "The Federation Claims this Sector" [Tt][Ww][Dd][Aa][Tt][Aa].[Dd][Aa][Tt] 2> /dev/null ||
          fail "$what: \"Done!\" shown, no record written"
      else
        [ "$status" -gt 128 ] || fail "$what: no \"Done!\", exit status $status: $(cat -A out | tail -n 3)"
        if grep -aqs "The Federation Claims this Sector" [Tt][Ww][Dd][Aa][Tt][Aa].[Dd][Aa][Tt]; then
          fail "$what: ended by the signal after its record was written"
        fi
      fi
    done
  done
done

finish
