# The whole runs by which a build for another machine is held against the
# native build of the same sources, case by case: with standard output to a
# file and the clock frozen, both must give the same bytes of output, the
# same exit status and the same data file, byte for byte, under the same
# name. Sourced after lib.sh by the tests under Wine and under qemu, which set
#   native:   the native program
#   other:    the command that runs the other build's program (an array)
#   machine:  what to call the other build in a failure
#   run_limit: the seconds that a run may take (30 unless set)
# and then call compared_runs. A run that is still there after run_limit (a
# search that never ends) ends the test at once, as a failure.

# both CLOCK SETUP ARGS...: a game directory for each program, made alike by
# the shell command SETUP (":" for an empty one), then one run of each there
# at CLOCK, HH:MM:SS.hh on the day $day when set, or +SECONDS as frozen takes
# it; whatever differs is a failure.
both() {
  local clock=$1 setup=$2
  shift 2
  local at=${clock}5
  [[ $clock != +* ]] || at=$clock
  local here there
  here=$(game_dir)
  there=$(game_dir)
  (cd "$here" && eval "$setup")
  cp -a "$here/." "$there"
  local native_status=0 other_status=0
  local case="${day:+$day }$clock $(printf '[%s]' "$@")" bound=(timeout --kill-after=5 "${run_limit:-30}")
  (cd "$here" && frozen "$at" "${bound[@]}" "$native" "$@" > "$scratch/native.out" < /dev/null) || native_status=$?
  ended_in_time native "$native_status"
  (cd "$there" && frozen "$at" "${bound[@]}" "${other[@]}" "$@" > "$scratch/other.out" < /dev/null) || other_status=$?
  ended_in_time "$machine" "$other_status"
  [ "$other_status" = "$native_status" ] ||
    fail "$case: exit status $other_status on $machine, $native_status natively"
  cmp -s "$scratch/native.out" "$scratch/other.out" ||
    { fail "$case: the output differs:"; diff <(cat -A "$scratch/native.out") <(cat -A "$scratch/other.out") || true; }
  [ "$(ls -A "$here")" = "$(ls -A "$there")" ] ||
    fail "$case: the directory holds '$(ls -A "$there" | tr '\n' ' ')' on $machine, '$(ls -A "$here" | tr '\n' ' ')' natively"
  local name
  for name in $(ls -A "$here"); do
    if [ -L "$here/$name" ]; then
      [ "$(readlink "$here/$name")" = "$(readlink "$there/$name")" ] || fail "$case: the link $name differs"
      continue
    fi
    cmp -s "$here/$name" "$there/$name" || fail "$case: $name differs: $(cmp "$here/$name" "$there/$name" 2>&1)"
  done
  compared=$((compared + 1))
}
compared=0
# ended_in_time WHERE STATUS: unless the run there was ended by the bound.
ended_in_time() {
  [ "$2" != 124 ] && [ "$2" != 137 ] && return
  fail "$case: the run did not end within ${run_limit:-30} seconds ($1)"
  finish
}

# fighters FILE SECTOR HEX: the sector's fighter count set in place.
fighters() {
  printf "$(echo "$3" | sed 's/../\\x&/g')" | dd of="$1" bs=1 seek=$(($(offset_of "$2") + count_at)) conv=notrunc status=none
}
# A universe of 1000 sectors behind a header, all of them holding fighters
# (one each), but those named.
universe_free_at() {
  local sector
  head -c "$(end_of 1000)" /dev/zero | tr '\0' '\1' > twdata.dat
  for sector in "$@"; do fighters twdata.dat "$sector" 0000; done
}

compared_runs() {
  # A missing file, at noon and at midnight; lower case and a negative
  # maximum; the number forms; words joined by single spaces; a tail of 126
  # characters.
  both 12:00:00.00 : X:1 M:500
  both 00:00:00.00 : X:1 M:500
  both 23:59:59.99 : "  x:2 m:-100  "
  both 00:00:14.76 : X:0 M:
  both 09:15:30.40 : X:1 'M:&H1F4'
  both 13:00:00.00 : X:2 M:12 34 '1E2#'
  both 12:00:00.00 : "$(printf 'X:1 M:500%117s' '')"
  # The arguments as the program is given them: no wildcard is expanded,
  # not even beside a file that it would match (M:50 7 would be 507).
  both 12:00:00.00 'touch M:a M:b' X:1 'M:*'
  both 12:00:00.00 'touch 7' X:1 M:50 '*'
  # The arguments as typed, in UTF-8, with no look-alike of a code page in
  # the place of a character: fullwidth digits are no digits, a fullwidth
  # quotation mark quotes nothing, a fullwidth M: is no marker and a
  # fullwidth % no suffix, and the 126 characters of the command line are
  # counted in bytes, three for each of these characters (126 bytes, then
  # 127).
  both 12:00:00.00 : 'X:１' 'M:５００'
  both 12:00:00.00 : X:1 'M:＂5 0＂'
  both 12:00:00.00 : X:1 'Ｍ：500'
  both 12:00:00.00 : X:1 'M:1.5％'
  both 12:00:00.00 : X:1 "M:$(printf '中%.0s' $(seq 40))"
  both 12:00:00.00 : X:1 "M:5$(printf '中%.0s' $(seq 40))"
  # The local time of day, in another zone than UTC; noon after 2038, which
  # a 32-bit time would not reach.
  zone=America/New_York both 12:00:00.00 : X:1 M:500
  day=2040-06-01 both 12:00:00.00 : X:1 M:500

  # A full file whose first drawn sectors hold fighters; a file under another
  # spelling; a file that ends inside the chosen record.
  local universe="head -c $(end_of 1200) /dev/urandom > twdata.dat"
  both 07:30:15.25 "$universe; $(declare -f offset_of fighters); fighters twdata.dat 33 0100; fighters twdata.dat 582 ffff;
    fighters twdata.dat 341 ff7f; fighters twdata.dat 286 0000" X:1 M:500
  both 12:00:00.00 "head -c $(end_of 1000) /dev/zero > TwData.Dat" X:1 M:500
  both 18:45:00.50 "head -c $(($(offset_of 957) + 50)) /dev/urandom > twdata.dat" X:3 M:1000
  # A link to nothing, in either spelling: "Path not found", nothing created.
  both 12:00:00.00 "ln -s $scratch/nowhere/twdata.dat twdata.dat" X:1 M:500
  both 12:00:00.00 "ln -s $scratch/nowhere/twdata.dat TwData.Dat" X:1 M:500
  # The draw of 0, which takes sector 500: at 00:09:56.37 the 256th draw,
  # after 255 onto sectors that hold fighters.
  both 00:09:56.37 "$(declare -f offset_of fighters universe_free_at); universe_free_at 500" X:1 M:500

  # Refusals of the command line (exit status 2) and fatal errors (exit
  # status 1, the report line, no key wait): numbers that do not fit, a
  # suffix that the number does not satisfy, a universe without a free
  # sector.
  local long args
  long=$(printf 'X:1 M:500%118s' '')
  for args in "X:1" "XY" "$long"; do both 12:00:00.00 : "$args"; done
  both 12:00:00.00 :
  both 12:00:00.00 : X:1 M:1E10
  both 12:00:00.00 : X:99999 M:5
  both 12:00:00.00 : X:1 M:1.5%
  both 12:00:00.00 "$(declare -f offset_of fighters universe_free_at); universe_free_at" X:1 M:500
}
