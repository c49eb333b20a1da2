# Parameters whose numbers do not fit end the run with the fatal error report:
# the lines up to the failure, an empty line, the report line, exit status 1,
# and the data file as it was.
source "$(dirname "$0")/lib.sh"
need_frozen_clock

# expect_failure MESSAGE SITE CLOCK ARGS...: a run at CLOCK in a fresh game
# directory without a data file stops after the sector line with MESSAGE, at
# the address of the step that the manual page describes as SITE. A data file
# left behind is empty.
expect_failure() {
  local message=$1 site=$2 clock=$3
  shift 3
  cd "$(game_dir)"
  run_at "$clock" "$@"
  expect_status 1
  { banner; transcript noon own | sed -n 1p; report "$message" "$site"; } > expected
  expect_output expected
  local written
  written=$(find . -maxdepth 1 -type f ! -name out ! -name expected -size +0c)
  [ -z "$written" ] || fail "$*: data written to $written"
}

# The maximum fighter count, read as a number.
expect_failure "Overflow" "reading the maximum fighter count" 12:00:00.00 X:1 M:1E999
expect_failure "Type mismatch" "reading the maximum fighter count" 12:00:00.00 X:1 M:1.5%

# 100000 overflows for draws of at least 0.32768: the noon draw is 0.4677.
expect_failure "Overflow" "fitting the fighter count into 16 bits" 12:00:00.00 X:1 M:100000

# The mode keeps three characters: "9E9" reads, then overflows 16 bits;
# "1.%" carries a suffix that a number with a point does not fit.
expect_failure "Overflow" "fitting the formation code into 16 bits" 12:00:00.00 X:9E9 M:500
expect_failure "Type mismatch" "reading the mode" 12:00:00.00 X:1.% M:500

# The same maximum at 01:00, whose draw 0.2359 gives a count that fits.
cd "$(game_dir)"
run_at 01:00:00.00 X:1 M:100000
expect_status 0
expect_transcript large_maximum

# An existing data file is left exactly as it was: every byte but the
# fighter count of sector 551, which the noon search accepts, is random.
cd "$(game_dir)"
head -c 200000 /dev/urandom > twdata.dat
printf '\0\0' | dd of=twdata.dat bs=1 seek=$(($(offset_of 551) + count_at)) conv=notrunc status=none
cp twdata.dat before
run_at 12:00:00.00 X:1 M:100000
expect_status 1
cmp -s twdata.dat before || fail "the data file changed"
count_conversion=$(address_of "fitting the fighter count into 16 bits")
grep -q "^Overflow in module KESTROV  at address $count_conversion"$'\r$' out || fail "no Overflow report: $(cat -A out)"

finish
