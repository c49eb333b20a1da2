# Closed standard descriptors where /dev/null cannot be opened (a jail
# without devices): the data file must still not take their place and
# receive the run's lines. Every record is free, so any draw will do.
source "$(dirname "$0")/lib.sh"
need_root "a mount namespace without /dev/null"
need unshare cmp
unshare -m sh -c 'mount -t tmpfs none /dev' 2> /dev/null || skip "no mount namespace can be made here"

for closed in ">&-" "<&- >&- 2>&-"; do
  cd "$(game_dir)"
  { head -c 19152 /dev/zero | tr '\0' H; head -c $((126 * 1000)) /dev/zero; } > twdata.dat
  cp twdata.dat before
  status=0
  unshare -m sh -c "mount -t tmpfs none /dev && exec \"\$0\" X:1 M:500 $closed" "$kestrovan" < /dev/null || status=$?
  expect_status 0
  cmp -s -n 19152 before twdata.dat || fail "with $closed and no /dev/null the data file took the output"
  [ "$(stat -c %s twdata.dat)" = "$(stat -c %s before)" ] || fail "with $closed and no /dev/null the length changed"
done

finish
