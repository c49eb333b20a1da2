# kestrovan.exe under Wine against the Linux build, case by case
# (tests/e2e/compared_runs.sh), with standard output to a file (the stream
# route); then with standard streams closed.
#   bash tests/windows/stream_route_test.sh LINUX_KESTROVAN KESTROVAN_EXE WINE_PREFIX
source "$(dirname "$0")/../e2e/lib.sh"
need wine cmp
source "$(dirname "$0")/frozen_clock.sh"
windows_program=$(realpath "$2")
wine_run=(sh "$(dirname "$0")/wine_run.sh" "$3")

source "$(dirname "$0")/../e2e/compared_runs.sh"
native=$kestrovan
other=("${wine_clock[@]}" "${wine_run[@]}" "$windows_program")
machine=Windows
# The first run under Wine may make the prefix and start its server.
run_limit=150
compared_runs

# Closed standard streams: the data file must not take the place of standard
# output and receive the banner. Not all three at once: Wine, started with no
# descriptor at all, now and then ends with status 0 before the program has
# run (seen under load in a new prefix: no output, no data file anywhere).
linux=$(game_dir)
(cd "$linux" && frozen 12:00:00.005 "$kestrovan" X:1 M:500 > /dev/null < /dev/null)
for closed in "<&-" ">&-" "2>&-" ">&- 2>&-"; do
  windows=$(game_dir)
  (cd "$windows" && eval "frozen 12:00:00.005 \"\${other[@]}\" X:1 M:500 > out $closed") ||
    fail "with $closed: exit status $?"
  if ! cmp -s "$linux/TWDATA.DAT" "$windows/TWDATA.DAT"; then
    fail "with $closed the data file differs: $(cmp "$linux/TWDATA.DAT" "$windows/TWDATA.DAT" 2>&1)"
    # What the run left, so that a difference tells its cause.
    ls -l "$windows"
    cmp -l "$linux/TWDATA.DAT" "$windows/TWDATA.DAT" 2>&1 | head -n 20 || true
    cat -A "$windows/out" 2> /dev/null | head -n 20 || true
  fi
done

finish
