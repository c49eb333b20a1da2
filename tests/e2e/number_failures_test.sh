# Parameters whose numbers do not fit end the run with the fatal error report:
# the lines up to the failure, an empty line, the report line, exit status 1,
# and the data file as it was.
source "$(dirname "$0")/lib.sh"
need_frozen_clock
run_source=$(realpath "$(dirname "$0")/../../src/deployment_run.cpp")

# expect_failure MESSAGE CLOCK ARGS...: a run at CLOCK in a fresh game
# directory without a data file stops after the sector line with MESSAGE.
# Sets $location to the report's location; a data file left behind is empty.
expect_failure() {
  local message=$1 clock=$2
  shift 2
  cd "$(game_dir)"
  run_at "$clock" "$@"
  expect_status 1
  location=$(sed -n 's/^.* at address \(1A5C:[0-9A-F]\{4\}\)\r$/\1/p' out)
  [ -n "$location" ] || fail "$*: no location of the form 1A5C:XXXX"
  { banner; cat <<TEXT; } > expected
Sector  551 Targetted for Fighter Toss

$message in module KESTROV  at address $location
TEXT
  expect_output expected
  local written
  written=$(find . -maxdepth 1 -type f ! -name out ! -name expected -size +0c)
  [ -z "$written" ] || fail "$*: data written to $written"
}

# The maximum fighter count: read at the line of the count's read_number.
expect_failure "Overflow" 12:00:00.00 X:1 M:1E999
count_read=$location
expect_failure "Type mismatch" 12:00:00.00 X:1 M:1.5%
[ "$location" = "$count_read" ] || fail "M:1.5% at $location, M:1E999 at $count_read"

# 100000 overflows for draws of at least 0.32768: the noon draw is 0.4677.
expect_failure "Overflow" 12:00:00.00 X:1 M:100000
count_conversion=$location

# The mode keeps three characters: "9E9" reads, then overflows 16 bits;
# "1.%" carries a suffix that a number with a point does not fit.
expect_failure "Overflow" 12:00:00.00 X:9E9 M:500
mode_conversion=$location
expect_failure "Type mismatch" 12:00:00.00 X:1.% M:500
mode_read=$location

distinct=$(printf '%s\n' "$count_read" "$count_conversion" "$mode_read" "$mode_conversion" | sort -u | wc -l)
[ "$distinct" = 4 ] || fail "the four failing calls share locations: $count_read $count_conversion $mode_read $mode_conversion"

# expect_at LOCATION CALL: LOCATION is the line of the run's source that
# holds CALL.
expect_at() {
  local line expected
  line=$(grep -n -F -m 1 "$2" "$run_source" | cut -d: -f1)
  expected=$(printf '1A5C:%04X' "${line:-0}")
  [ "$1" = "$expected" ] || fail "$2 is on line ${line:-none} ($expected), located at $1"
}
expect_at "$count_read" "read_number(taken->maximum_fighter_count)"
expect_at "$count_conversion" "to_16bit_integer(round_down_product("
expect_at "$mode_read" "read_number(taken->mode_parameter)"
expect_at "$mode_conversion" "to_16bit_integer(mode_number)"

# The same maximum at 01:00, whose draw 0.2359 gives a count that fits.
cd "$(game_dir)"
run_at 01:00:00.00 X:1 M:100000
expect_status 0
{ banner; cat <<'TEXT'; } > expected
Sector  319 Targetted for Fighter Toss
 23590  Fighters invading sector  319 
Kestrovans engaging Toll Formation.

Done! 
TEXT
expect_output expected

# An existing data file is left exactly as it was: every byte but the
# fighter count of sector 551, which the noon search accepts, is random.
cd "$(game_dir)"
head -c 200000 /dev/urandom > twdata.dat
printf '\0\0' | dd of=twdata.dat bs=1 seek=$((126 * 551 + 19026 + 104)) conv=notrunc status=none
cp twdata.dat before
run_at 12:00:00.00 X:1 M:100000
expect_status 1
cmp -s twdata.dat before || fail "the data file changed"
grep -q "^Overflow in module KESTROV  at address $count_conversion"$'\r$' out || fail "no Overflow report: $(cat -A out)"

finish
