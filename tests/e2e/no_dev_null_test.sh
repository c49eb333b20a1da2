# Closed standard descriptors where /dev/null cannot be opened: the data file
# must still not take their place and receive the run's lines. The program
# runs in a jail without devices (chroot), holding only the program and the
# libraries it loads. Every record is free, so any draw will do.
source "$(dirname "$0")/lib.sh"
need_root "a jail made with chroot"
need chroot ldd cmp

jail=$scratch/jail
mkdir "$jail"
cp "$kestrovan" "$jail/kestrovan"
for library in $(ldd "$kestrovan" | grep -o '/[^ ]*'); do
  mkdir -p "$jail$(dirname "$library")"
  cp -L "$library" "$jail$library"
done

for closed in ">&-" "<&- >&- 2>&-"; do
  { head -c "$(offset_of 1)" /dev/zero | tr '\0' H; head -c $((record_size * 1000)) /dev/zero; } > "$jail/twdata.dat"
  cp "$jail/twdata.dat" "$scratch/before"
  status=0
  eval "chroot \"\$jail\" /kestrovan X:1 M:500 $closed" < /dev/null || status=$?
  expect_status 0
  cmp -s -n "$(offset_of 1)" "$scratch/before" "$jail/twdata.dat" || fail "with $closed and no /dev/null the data file took the output"
  [ "$(stat -c %s "$jail/twdata.dat")" = "$(stat -c %s "$scratch/before")" ] ||
    fail "with $closed and no /dev/null the length changed"
done
[ ! -e "$jail/dev" ] || fail "the jail has a /dev"

finish
