# Shared helpers of the end-to-end tests. Each test script is run as
#   bash tests/e2e/NAME_test.sh path/to/kestrovan
# and exits 0 (pass), 77 (skipped: a tool is missing) or anything else (fail).
set -euo pipefail

# processes_with FIELD VALUE: the processes whose field of /proc/PID/stat,
# counted from the state after the name (0 the state, 1 the parent, 3 the
# session), is VALUE; one a line.
processes_with() {
  local stat line fields
  for stat in /proc/[0-9]*/stat; do
    read -r line 2> /dev/null < "$stat" || continue
    read -r -a fields <<< "${line##*) }"
    if [ "${fields[$1]}" = "$2" ]; then
      stat=${stat%/stat}
      echo "${stat#/proc/}"
    fi
  done
}

# end_session SID: kills every process of the session, stopped and traced
# ones too.
end_session() {
  local pid
  for pid in $(processes_with 3 "$1"); do kill -KILL "$pid" 2> /dev/null || true; done
}

# Every test ends, and fails, by itself: the script runs again in a session
# of its own, which timeout ends after $test_limit seconds (270, within
# ctest's 300, unless the script sets it before it sources this). Whatever
# the test started that is still there when it ends, or when ctest or the
# limit ends it, is killed with the session: a run that strace stopped, a
# run waiting for a lock, a tracer.
if [ -z "${KESTROVAN_TEST_SESSION:-}" ]; then
  KESTROVAN_TEST_SESSION=1 setsid timeout --kill-after=10 "${test_limit:-270}" bash "$0" "$@" &
  test_session=$!
  trap 'end_session "$test_session"' EXIT
  trap 'exit 143' TERM INT HUP
  status=0
  wait "$test_session" || status=$?
  case $status in
    124 | 137) echo "FAIL: the test did not end within ${test_limit:-270} seconds" ;;
  esac
  exit "$status"
fi

kestrovan=$(realpath "$1")
failures=0
scratch=$(mktemp -d /tmp/kestrovan-e2e.XXXXXX)
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT

# skip REASON: ends the script as skipped; ctest shows it so, with the reason
# in its log.
skip() {
  echo "skipped: $*"
  exit 77
}

need() {
  for tool in "$@"; do
    command -v "$tool" > /dev/null || skip "$tool is missing"
  done
}

# need_root WHAT: skipped unless run as root, which WHAT needs.
need_root() {
  [ "$(id -u)" = 0 ] || skip "not root: $* needs root"
}

# The library that makes a program see a frozen clock (Debian package
# faketime). It is preloaded straight rather than through the faketime
# command, whose shared memory files outlive it when it is killed and then
# make later runs under a recycled process number fail.
# Of those that multiarch installs side by side, the one for this machine,
# which the ELF class and machine of the shell running the tests tell.
elf_machine() {
  od -An -tx1 -j4 -N1 "$1" && od -An -tx1 -j18 -N2 "$1"
}
native_machine=$(elf_machine "$BASH")
faketime_library=""
for candidate in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
  if [ -f "$candidate" ] && [ "$(elf_machine "$candidate")" = "$native_machine" ]; then
    faketime_library=$candidate
    break
  fi
done
need_frozen_clock() {
  [ -n "$faketime_library" ] || skip "libfaketime.so.1 is missing"
}

# frozen TIME COMMAND...: the command with the clock standing still at TIME
# on the day $day (2026-12-20 when unset), local time in the zone $zone (UTC
# when unset): the library takes FAKETIME as local time in the TZ it runs
# under. The fraction goes through a float in the library: aim at the middle
# of a hundredth (12:00:00.005 reads as 12:00:00.00). A TIME of +SECONDS is
# instead that far from the real clock, which then runs on.
frozen() {
  local time=$1
  shift
  [[ $time == +* ]] || time="${day:-2026-12-20} $time"
  env TZ="${zone:-UTC}" LD_PRELOAD="$faketime_library" FAKETIME="$time" "$@"
}

# A fresh game directory; prints its path.
game_dir() {
  mktemp -d "$scratch/game.XXXXXX"
}

# run_at CLOCK ARGS...: runs kestrovan in the current directory with the local
# time of day frozen at CLOCK (HH:MM:SS.hh, in $zone), standard output to ./out.
# Sets $status.
run_at() {
  local clock=$1
  shift
  status=0
  frozen "${clock}5" "$kestrovan" "$@" > out < /dev/null || status=$?
}

# The sector record of SECTOR lies at the byte offset offset_of SECTOR of the
# data file (the 19152 bytes in front of sector 1 are no record's), its
# fields at these offsets in it: the note's length byte, then the note's 41
# bytes; the fighter count, owner and mode, 16 bits each, low byte first.
record_size=126
note_length_at=42
count_at=104
owner_at=110
mode_at=118
offset_of() { echo $((126 * $1 + 19026)); }
# end_of SECTOR: the offset just past the sector's record, the length of a
# file that ends with it.
end_of() { echo $(($(offset_of "$1") + record_size)); }

# The expected output of whole runs, in the form that the file describes.
transcripts=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../data/transcripts.txt")

# operations NAME [own]: the console operations of the run NAME, or of the
# banner, one a line: the colour, "line" or "text", the text, separated by
# tabs. With "own", those of the run after the banner only.
operations() {
  awk -v name="$1" -v own="${2:-}" '
    function operation(line,   first, last, words) {
      first = index(line, "\"")
      for (last = length(line); substr(line, last, 1) != "\""; last--) {}
      split(line, words, " ")
      return words[1] "\t" words[2] "\t" substr(line, first + 1, last - first - 1)
    }
    /^(#|$)/ || $1 == "occupied" { next }
    $1 == "run" { block = $2; found = found || block == name; next }
    $0 == "banner" && block == "" { block = "banner"; found = found || name == "banner"; next }
    $0 == "banner" { if (block == name && own == "") printf "%s", banner_operations; next }
    block == "banner" { banner_operations = banner_operations operation($0) "\n" }
    block == name { print operation($0) }
    END { if (!found) { print "no run " name " in " FILENAME > "/dev/stderr"; exit 1 } }' "$transcripts"
}

# transcript NAME [own]: what the run NAME writes to a file, the line ends
# left out; the banner's lines for NAME banner.
transcript() {
  local operations
  operations=$(operations "$@")
  awk -F '\t' '{ printf "%s", $3 } $2 == "line" { print "" }' <<< "$operations"
}

# The lines of every run that gets past the command line, up to the search.
banner() { transcript banner; }

# expect_transcript NAME: ./out holds what the run NAME writes.
expect_transcript() {
  transcript "$1" > "$scratch/transcript"
  expect_output "$scratch/transcript"
}

# address_of SITE: the address that the manual page's table gives the step
# described as SITE, as a report shows it ("1A5C:007C" for "writing the sector
# record").
manual=$(realpath "$(dirname "$0")/../../man/kestrovan.1")
address_of() {
  local address
  address=$(awk -v site="$1" '
    previous ~ /^1A5C:[0-9A-F][0-9A-F][0-9A-F][0-9A-F]$/ && $0 == site { print previous }
    { previous = $0 }' "$manual")
  [ -n "$address" ] || { echo "the manual page lists no step \"$1\"" >&2; exit 1; }
  echo "$address"
}

# report MESSAGE SITE: the report of a failure at the step that the manual
# page's table of addresses describes as SITE, after the line end before it.
report() {
  local address
  address=$(address_of "$2")
  printf '\n%s in module KESTROV  at address %s\n' "$1" "$address"
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect_output FILE: ./out must equal FILE's lines, each ended with CR LF.
expect_output() {
  local expected
  expected=$(sed 's/$/\r/' "$1" | od -An -c)
  [ "$expected" = "$(od -An -c out)" ] || { fail "output differs:"; diff <(sed 's/$/\r/' "$1" | cat -A) <(cat -A out) || true; }
}

expect_status() {
  [ "$status" = "$1" ] || fail "exit status $status, expected $1"
}

# hex_of FILE OFFSET COUNT: the bytes as one string of hexadecimal digits.
hex_of() {
  od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
