# Memory that runs out from the first allocations on: a run under a data
# segment limit (ulimit -d) or an address space limit (ulimit -v) from
# nothing up to where it runs as usual, redirected and on a terminal. Each
# run ends in "Done!" with status 0, in "Out of memory" with status 1 and no
# record written, or fails in the loader before the program starts (its own
# message and status 127, or a crash with nothing shown and no file made):
# never in an abort.
source "$(dirname "$0")/lib.sh"
need prlimit script
# The sanitizers' runtime reserves memory of its own before the program runs.
! grep -aq __asan_init "$kestrovan" || skip "a sanitized program needs memory of its sanitizers"

# limited_run ROUTE KIND KIB: the run under the limit, in a fresh directory;
# sets $outcome to "done", "out of memory", "loader" or what went wrong.
limited_run() {
  local status=0
  cd "$(game_dir)"
  if [ "$1" = redirected ]; then
    # The shell's own word on a crash goes apart.
    status=$( (prlimit --"$2=$(($3 * 1024))" "$kestrovan" X:1 M:500 > out 2> err < /dev/null; echo $?) 2> shell)
  else
    TERM=xterm script -qec "exec 2> shell; prlimit --$2=$(($3 * 1024)) $(printf %q "$kestrovan") X:1 M:500 \
      < /dev/null 2> err; echo \$? > status" /dev/null > out < /dev/null || true
    status=$(cat status)
  fi
  local written=false
  if grep -aqs "The Federation Claims this Sector" [Tt][Ww][Dd][Aa][Tt][Aa].[Dd][Aa][Tt]; then written=true; fi
  if [ "$status" = 0 ] && grep -q "Done! " out && $written; then
    outcome=done
  elif [ "$status" = 1 ] && grep -q "Out of memory" out && ! $written; then
    outcome="out of memory"
  elif [ "$status" = 127 ] && grep -Eq "error while loading shared libraries|cannot allocate" err; then
    outcome=loader
  elif [ "$status" = 139 ] && ! grep -q . out && [ -z "$(ls [Tt][Ww][Dd][Aa][Tt][Aa].[Dd][Aa][Tt] 2> /dev/null)" ]; then
    outcome=loader
  else
    outcome="status $status: $(tr -d '\r' < out | tail -n 2 | tr '\n' ' ') $(head -c 200 err)"
  fi
}

# From no memory at all up, STEP KiB at a time, until eight runs in a row
# have ended in "Done!" (64 MiB at most).
for route in redirected terminal; do
  for limit in "data 4" "as 8"; do
    read -r kind step <<< "$limit"
    done_in_a_row=0 seen=""
    for ((kib = 0; done_in_a_row < 8 && kib <= 65536; kib += step)); do
      limited_run "$route" "$kind" "$kib"
      case $outcome in
        done) done_in_a_row=$((done_in_a_row + 1)) ;;
        "out of memory" | loader) done_in_a_row=0 ;;
        *) fail "$route, --$kind=$kib KiB: $outcome"; done_in_a_row=0 outcome=failure ;;
      esac
      [[ $seen == *"$outcome from"* ]] || seen+="$outcome from $kib KiB; "
    done
    echo "$route, --$kind: $seen"
    [ "$done_in_a_row" = 8 ] || fail "$route, --$kind: no run ended in \"Done!\" up to 64 MiB"
  done
done

finish
