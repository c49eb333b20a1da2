# The signals a run takes over, as strace sees them. With its output
# redirected it holds nothing of a terminal: it ignores the interrupt keys (and
# for good a broken pipe and the file size limit) and leaves every other
# signal alone. On a terminal, also one that takes no control sequences and
# whose modes only the key wait changes, it hands the terminal back on a stop
# or an end.
source "$(dirname "$0")/lib.sh"
need strace setsid script
strace -o /dev/null true 2> /dev/null || skip "strace cannot trace here"

traced_run=(strace -qq -o calls -e trace=rt_sigaction,rt_sigprocmask "$kestrovan" X:1 M:500)

# Redirected, in a session of its own without a terminal.
cd "$(game_dir)"
setsid -w "${traced_run[@]}" > out < /dev/null || fail "the redirected run failed"
calls=$(sed 's/[,{].*//' calls | tr '\n' ' ')
expected="rt_sigaction(SIGPIPE rt_sigaction(SIGXFSZ rt_sigaction(SIGINT rt_sigaction(SIGQUIT "
expected+="rt_sigaction(SIGINT rt_sigaction(SIGQUIT "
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

finish
