# Whole deployment runs under a frozen clock: the output, the data file and
# the exit status, for a few clocks, parameters and files.
source "$(dirname "$0")/lib.sh"
need_frozen_clock
need script timeout

note=$(printf 'The Federation Claims this Sector        ' | od -An -v -tx1 | tr -d ' \n')

# patch FILE OFFSET HEX: writes the bytes in place.
patch() {
  printf "$(echo "$3" | sed 's/../\\x&/g')" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

# deployed FILE SECTOR COUNT_HEX MODE_HEX: FILE with the five fields of the
# sector's record set as a deployment sets them.
deployed() {
  local at
  at=$(offset_of "$2")
  patch "$1" $((at + note_length_at)) "29$note"
  patch "$1" $((at + count_at)) "$3"
  patch "$1" $((at + owner_at)) 9800
  patch "$1" $((at + mode_at)) "$4"
}

# No data file at noon: it is created, sector 551 gets 233 fighters in Toll.
cd "$(game_dir)"
run_at 12:00:00.00 X:1 M:500
expect_status 0
expect_transcript noon
[ -f TWDATA.DAT ] && [ ! -e twdata.dat ] || fail "the data file is not created as TWDATA.DAT"
at=$(offset_of 551)
[ "$(stat -c %s TWDATA.DAT)" = "$(end_of 551)" ] || fail "length $(stat -c %s TWDATA.DAT)"
[ "$(hex_of TWDATA.DAT 0 "$at" | tr -d 0)" = "" ] || fail "bytes before the record are not zero"
expected_record=$(printf '%084d29%s%040de900%08d9800%012d0100%012d' 0 "$note" 0 0 0 0)
[ "$(hex_of TWDATA.DAT "$at" $record_size)" = "$expected_record" ] || fail "record: $(hex_of TWDATA.DAT "$at" $record_size)"

# The clock is read as local time: the same run in a zone 5:30 east of UTC,
# given as a POSIX rule so that no zone data is needed.
cd "$(game_dir)"
zone=XST-5:30 run_at 12:00:00.00 X:1 M:500
expect_transcript noon

# Noon on days past 2038, where a 32-bit time ends, and past 2106, where an
# unsigned one does: the same run.
for day in 2038-01-19 2106-02-08; do
  cd "$(game_dir)"
  day=$day run_at 12:00:00.00 X:1 M:500
  expect_transcript noon
done

# A clock whose time the C library cannot show as a date (10^17 seconds on,
# past the year 2^31): the run stops at its first reading, before line O,
# with "Device unavailable", and creates nothing.
cd "$(game_dir)"
status=0
env TZ=UTC LD_PRELOAD="$faketime_library" FAKETIME=+1e17 "$kestrovan" X:1 M:500 > out < /dev/null || status=$?
expect_status 1
{ banner | head -n -1; report "Device unavailable" "reading the clock before the search"; } > expected
expect_output expected
[ "$(ls | tr '\n' ' ')" = "expected out " ] || fail "the run without a clock left: $(ls)"

# A full file of arbitrary bytes whose first three drawn sectors hold fighters
# (1, -1 and 32767 of them): the fourth draw, 286, gets 469 fighters, every
# other byte stays as it was and the length does not change.
cd "$(game_dir)"
head -c "$(offset_of 1200)" /dev/urandom > twdata.dat
patch twdata.dat $(($(offset_of 33) + count_at)) 0100
patch twdata.dat $(($(offset_of 582) + count_at)) ffff
patch twdata.dat $(($(offset_of 341) + count_at)) ff7f
patch twdata.dat $(($(offset_of 286) + count_at)) 0000
cp twdata.dat before
run_at 07:30:15.25 X:1 M:500
expect_status 0
expect_transcript full_file
deployed before 286 d501 0100
cmp -s before twdata.dat || fail "the full file differs from the expected one: $(cmp before twdata.dat)"

# A quoted tail with blanks around it, lower case, a negative maximum: the
# count is negative and the formation is Offensive.
cd "$(game_dir)"
run_at 23:59:59.99 "  x:2 m:-100  "
expect_status 0
expect_transcript negative_maximum
[ "$(hex_of TWDATA.DAT $(($(offset_of 400) + count_at)) 2)" = e0ff ] || fail "count of sector 400"
[ "$(hex_of TWDATA.DAT $(($(offset_of 400) + mode_at)) 2)" = 0200 ] || fail "mode of sector 400"

# A file that ends inside the chosen record, mode 3: the bytes present are
# kept, the rest of the record reads as zero, the file ends at the record's
# end, and the formation has no name.
cd "$(game_dir)"
at=$(offset_of 957)
head -c $((at + 50)) /dev/urandom > twdata.dat
cp twdata.dat before
head -c 76 /dev/zero >> before
run_at 18:45:00.50 X:3 M:1000
expect_status 0
expect_transcript unnamed_formation
deployed before 957 6a03 0300
cmp -s before twdata.dat || fail "the short file differs from the expected one: $(cmp before twdata.dat)"

# An empty maximum reads as 0; midnight seeds with 0.
cd "$(game_dir)"
run_at 12:00:00.00 X:0 M:
expect_transcript empty_maximum
cd "$(game_dir)"
run_at 00:00:00.00 X:1 M:500
expect_transcript midnight
# The first draw at 00:00:14.76 is 0, which stands for sector 500.
cd "$(game_dir)"
run_at 00:00:14.76 X:1 M:500
expect_transcript draw_of_zero

# Closed standard descriptors, redirected and on a terminal, without the
# frozen clock: libfaketime opens files of its own before the program
# starts, which take the places of closed ones. The data file must not take
# the place of standard output and receive the banner, nor the terminal,
# opened for its width and its screen, take it and show what was sent
# nowhere; the run deploys into the sector whose record ends the new file.
for closed in "<&-" ">&-" "2>&-" "<&- >&- 2>&-"; do
  for route in redirected terminal; do
    cd "$(game_dir)"
    status=0
    case $route in
      redirected) eval "\"\$kestrovan\" X:1 M:500 > out $closed" || status=$? ;;
      terminal) TERM=xterm timeout -k 5 30 script -qec "$(printf '%q' "$kestrovan") X:1 M:500 $closed" /dev/null \
                  > out < /dev/null || status=$? ;;
    esac
    expect_status 0
    length=$(stat -c %s TWDATA.DAT)
    [ $(((length - $(end_of 0)) % record_size)) = 0 ] &&
      [ "$(hex_of TWDATA.DAT $((length - record_size + note_length_at)) 42)" = "29$note" ] ||
      fail "$route with $closed: no record deployed at the end, length $length"
    [ "$(hex_of TWDATA.DAT 0 64 | tr -d 0)" = "" ] || fail "$route with $closed: the data file took the output"
    [ "$route" = terminal ] || continue
    if [[ " $closed " == *" >&- "* ]]; then
      ! grep -q Kestrovan out || fail "on a terminal with $closed the run was shown: $(cat -A out)"
    else
      grep -q 'Done! ' out || fail "on a terminal with $closed the run was not shown: $(cat -A out)"
    fi
  done
done
cd "$(game_dir)"
status=0
frozen 12:00:00.005 "$kestrovan" X:1 M:500 < /dev/null | head -c 1 > /dev/null || true
[ "$(hex_of TWDATA.DAT $(($(offset_of 551) + count_at)) 2)" = e900 ] || fail "a closed pipe stopped the run"

# Refusals: no "M:", nothing at all, a tail longer than 126 characters. One
# line, exit status 2, and the data file is not touched.
long=$(printf 'X:1 M:500%118s' '')
for args in "X:1" "XY" "" "$long"; do
  cd "$(game_dir)"
  if [ -n "$args" ]; then run_at 12:00:00.00 "$args"; else run_at 12:00:00.00; fi
  expect_status 2
  expect_transcript refusal
  [ -z "$(ls -A | grep -v -e '^out$')" ] || fail "refusal of '$args' touched the directory"
done
cd "$(game_dir)"
run_at 12:00:00.00 "${long:0:126}"
expect_status 0
[ "$(sed -n 7p out)" = "$(transcript noon | sed -n 7p)"$'\r' ] || fail "a tail of 126 characters"

finish
