# kestrovan.exe under Wine against the Linux build, case by case: with
# standard output to a file (the stream route) and the clock frozen, both
# must give the same bytes of output, the same exit status and the same data
# file, byte for byte, under the same name.
#   bash tests/windows/stream_route_test.sh LINUX_KESTROVAN KESTROVAN_EXE WINE_PREFIX
source "$(dirname "$0")/../e2e/lib.sh"
need_frozen_clock
need wine cmp
windows_program=$(realpath "$2")
wine_run=(sh "$(dirname "$0")/wine_run.sh" "$3")

# both CLOCK SETUP ARGS...: a game directory for each program, made alike by
# the shell command SETUP (":" for an empty one), then one run of each there
# at CLOCK; whatever differs is a failure.
both() {
  local clock=$1 setup=$2
  shift 2
  local linux windows
  linux=$(game_dir)
  windows=$(game_dir)
  (cd "$linux" && eval "$setup")
  cp -a "$linux/." "$windows"
  local linux_status=0 windows_status=0
  (cd "$linux" && frozen "${clock}5" "$kestrovan" "$@" > "$scratch/linux.out" < /dev/null) || linux_status=$?
  (cd "$windows" && frozen "${clock}5" "${wine_run[@]}" "$windows_program" "$@" > "$scratch/windows.out" \
     < /dev/null) || windows_status=$?
  local case="$clock $(printf '[%s]' "$@")"
  [ "$windows_status" = "$linux_status" ] || fail "$case: exit status $windows_status, on Linux $linux_status"
  cmp -s "$scratch/linux.out" "$scratch/windows.out" ||
    { fail "$case: the output differs:"; diff <(cat -A "$scratch/linux.out") <(cat -A "$scratch/windows.out") || true; }
  [ "$(ls -A "$linux")" = "$(ls -A "$windows")" ] ||
    fail "$case: the directory holds '$(ls -A "$windows" | tr '\n' ' ')', on Linux '$(ls -A "$linux" | tr '\n' ' ')'"
  local name
  for name in $(ls -A "$linux"); do
    if [ -L "$linux/$name" ]; then
      [ "$(readlink "$linux/$name")" = "$(readlink "$windows/$name")" ] || fail "$case: the link $name differs"
      continue
    fi
    cmp -s "$linux/$name" "$windows/$name" || fail "$case: $name differs: $(cmp "$linux/$name" "$windows/$name" 2>&1)"
  done
}

offset_of() { echo $((126 * $1 + 19026)); }
# fighters FILE SECTOR HEX: the sector's fighter count set in place.
fighters() {
  printf "$(echo "$3" | sed 's/../\\x&/g')" | dd of="$1" bs=1 seek=$(($(offset_of "$2") + 104)) conv=notrunc status=none
}

# A missing file, at noon and at midnight; lower case and a negative maximum;
# the number forms; words joined by single spaces; a tail of 126 characters.
both 12:00:00.00 : X:1 M:500
both 00:00:00.00 : X:1 M:500
both 23:59:59.99 : "  x:2 m:-100  "
both 00:00:14.76 : X:0 M:
both 09:15:30.40 : X:1 'M:&H1F4'
both 13:00:00.00 : X:2 M:12 34 '1E2#'
both 12:00:00.00 : "$(printf 'X:1 M:500%117s' '')"
# The arguments as the runtime splits them: no wildcard is expanded.
both 12:00:00.00 'touch M:a M:b' X:1 'M:*'
# The arguments as typed, in UTF-8, with no look-alike of the code page in
# the place of a character: fullwidth digits are no digits, a fullwidth
# quotation mark quotes nothing, a fullwidth M: is no marker and a fullwidth
# % no suffix, and the 126 characters of the command line are counted in
# bytes, three for each of these characters outside the code page (126
# bytes, then 127).
both 12:00:00.00 : 'X:１' 'M:５００'
both 12:00:00.00 : X:1 'M:＂5 0＂'
both 12:00:00.00 : X:1 'Ｍ：500'
both 12:00:00.00 : X:1 'M:1.5％'
both 12:00:00.00 : X:1 "M:$(printf '中%.0s' $(seq 40))"
both 12:00:00.00 : X:1 "M:5$(printf '中%.0s' $(seq 40))"
# The local time of day, in another zone than UTC.
zone=America/New_York both 12:00:00.00 : X:1 M:500

# A full file whose first drawn sectors hold fighters; a file under another
# spelling; a file that ends inside the chosen record.
universe="head -c $(($(offset_of 1200) + 126)) /dev/urandom > twdata.dat"
both 07:30:15.25 "$universe; $(declare -f offset_of fighters); fighters twdata.dat 33 0100; fighters twdata.dat 582 ffff;
  fighters twdata.dat 341 ff7f; fighters twdata.dat 286 0000" X:1 M:500
both 12:00:00.00 "head -c $(($(offset_of 1000) + 126)) /dev/zero > TwData.Dat" X:1 M:500
both 18:45:00.50 "head -c $(($(offset_of 957) + 50)) /dev/urandom > twdata.dat" X:3 M:1000
# A link to nothing, in either spelling: "Path not found", nothing created.
both 12:00:00.00 "ln -s $scratch/nowhere/twdata.dat twdata.dat" X:1 M:500
both 12:00:00.00 "ln -s $scratch/nowhere/twdata.dat TwData.Dat" X:1 M:500

# Refusals of the command line (exit status 2) and fatal errors (exit status
# 1, the report line, no key wait): numbers that do not fit, a suffix that the
# number does not satisfy, a universe without a free sector.
long=$(printf 'X:1 M:500%118s' '')
for args in "X:1" "XY" "$long"; do both 12:00:00.00 : "$args"; done
both 12:00:00.00 :
both 12:00:00.00 : X:1 M:1E10
both 12:00:00.00 : X:99999 M:5
both 12:00:00.00 : X:1 M:1.5%
both 12:00:00.00 "head -c $(($(offset_of 1000) + 126)) /dev/zero | tr '\\0' '\\1' > twdata.dat" X:1 M:500

# Closed standard streams: the data file must not take the place of standard
# output and receive the banner. Not all three at once: Wine, started with no
# descriptor at all, now and then ends with status 0 before the program has
# run (seen under load in a new prefix: no output, no data file anywhere).
linux=$(game_dir)
(cd "$linux" && frozen 12:00:00.005 "$kestrovan" X:1 M:500 > /dev/null < /dev/null)
for closed in "<&-" ">&-" "2>&-" ">&- 2>&-"; do
  windows=$(game_dir)
  (cd "$windows" && eval "frozen 12:00:00.005 \"\${wine_run[@]}\" \"\$windows_program\" X:1 M:500 > out $closed") ||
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
