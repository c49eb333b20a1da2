# The Windows console under Wine, in a tmux pane: cell by cell and colour by
# colour what the console calls leave on the screen, the cursor during and
# after the run, the scrolling of the text window, the output routes and the
# key wait.
#   bash tests/windows/console_test.sh path/to/console_driver.exe
#   bash tests/windows/console_test.sh path/to/kestrovan.exe
#   bash tests/windows/console_test.sh path/to/console_driver.exe break
# With kestrovan.exe the scenarios that need the driver are left out. With
# "break" only the Ctrl-Break raised during a run is tried: it is skipped where
# the event cannot be raised (Wine). Exits 0 (pass), 77 (skipped: tmux or wine
# is missing, or the break cannot be raised) or anything else (fail).
# WINEPREFIX, when set, is used as it is; otherwise a prefix is made for the
# test and removed after.
set -euo pipefail

# Wine without address randomization, as in wine_run.sh, for the programs of
# the panes too: the tmux servers that start them are started from here.
if [ $((0x$(cat /proc/self/personality) & 0x40000)) -eq 0 ] && setarch -R true 2> /dev/null; then
  exec setarch -R bash "$0" "$@"
fi

# The whole test ends by itself within its limit, below ctest's 600 seconds:
# the session that lib.sh runs it in ends with it, and its cleanup ends the
# panes' servers.
test_limit=570
source "$(dirname "$0")/../e2e/lib.sh"
exe=$(realpath "$1")
only=${2:-}
need tmux wine wineserver
case $(basename "${exe,,}") in
  kestrovan.exe) driver=false ;;
  *) driver=true ;;
esac

socket=
export WINEDEBUG=-all
own_prefix=false
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$scratch/wine
  own_prefix=true
fi
cleanup() {
  [ -z "$socket" ] || tmux -S "$socket" kill-server 2> /dev/null || true
  if $own_prefix; then wineserver -k 2> /dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
# Made before the first pane: its messages would land on the screen. The
# server starts here too, on the real clock (see wine_run.sh).
sh "$(dirname "$0")/wine_run.sh" "$WINEPREFIX" cmd /c exit > /dev/null 2>&1 || true

pane() {
  tmux -S "$socket" "$@"
}

$driver || source "$(dirname "$0")/frozen_clock.sh"

# start WIDTH HEIGHT COMMAND...: a fresh pane of WIDTH x HEIGHT running the
# command (a shell command line) in a fresh directory, $run; its exit status
# goes to $run/status, and the pane stays as the command left it.
start() {
  local width=$1 height=$2
  shift 2
  run=$(mktemp -d "$scratch/run.XXXXXX")
  # A server of its own for each pane: a new session on a server that is
  # still going away fails.
  [ -z "$socket" ] || pane kill-server 2> /dev/null || true
  socket=$run.tmux
  # Standard error stays on the terminal too: with both output streams
  # redirected, Wine does not draw its console on the terminal at all.
  pane new-session -d -x "$width" -y "$height" -c "$run" "$*; echo \$? > status; exec sleep 600"
}

# The program of the test with the arguments of a scenario: the driver's
# scenario name and the arguments after it, or kestrovan's command line with the clock frozen at
# 2026-12-20 12:00:00.00 UTC (sector 551 and 233 fighters on a missing file).
# Only the time of day stands still: with the monotonic clock frozen too, a
# wait with a time-out (the end of the key wait) never ends under Wine, and
# a wine server started with the clock frozen never ends its idle time.
program() {
  local scenario=$1
  shift
  if $driver; then
    echo "wine $(printf %q "$exe") $scenario $*"
  else
    echo "env TZ=UTC NO_FAKE_STAT=1 LD_PRELOAD=$(printf %q "$wine_clock_library") FAKETIME='2026-12-20 12:00:00.005'" \
         "FAKETIME_DONT_FAKE_MONOTONIC=1 FAKETIME_SKIP_CMDS=wineserver,wineserver32,wineserver64" \
         "wine $(printf %q "$exe") $*"
  fi
}

# wait_until DESCRIPTION COMMAND...: polls the command for up to a minute.
wait_until() {
  local description=$1
  shift
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.2
  done
  fail "gave up waiting for $description"
  return 1
}
ended() { [ -s "$run/status" ]; }
# await_end WHAT: the scenario's program ends, or the test does, with what
# the pane shows: one that is still there after a minute (waiting for a key
# after a fatal error, say) would keep every later scenario waiting too.
await_end() {
  wait_until "$1" ended && return
  echo "The pane, as the program left it:"
  pane capture-pane -p | sed '/^$/d'
  finish
}
shows() { pane capture-pane -p | grep -qF -- "$1"; }

expect_status() {
  local got
  got=$(cat "$run/status" 2> /dev/null || echo none)
  [ "$got" = "$1" ] || fail "$2: exit status $got, expected $1"
}

# The cursor as row, column (from 1) and 1 when it is visible.
cursor() {
  pane display -p '#{e|+:#{cursor_y},1} #{e|+:#{cursor_x},1} #{cursor_flag}'
}
expect_cursor() {
  local got
  got=$(cursor)
  [ "$got" = "$1 $2 $3" ] || fail "$4: cursor at $got, expected $1 $2 $3 (row, column, visible)"
}

# The pane's cells, one row a line: TEXT|FOREGROUND|BACKGROUND|FLAGS, one
# character per cell in each field; the colours as CGA numbers in
# hexadecimal (the terminal's default foreground is taken as 7, its default
# background as 0), the flags "." or b (bold), k (blink), r (reverse).
cells() {
  pane capture-pane -p -e -N | awk -v width="$(pane display -p '#{pane_width}')" '
    BEGIN { split("0 4 2 6 1 5 3 7", cga, " "); hex = "0123456789abcdef"; reset() }
    function reset() { fg = 7; bg = 0; bold = 0; blink = 0; reverse = 0 }
    function ansi(n) { return (n >= 8 ? 8 : 0) + cga[n % 8 + 1] }
    function sgr(list,   p, n, i, code) {
      n = split(list, p, ";")
      if (n == 0) reset()
      for (i = 1; i <= n; i++) {
        code = p[i] + 0
        if (code == 0) reset()
        else if (code == 1) bold = 1
        else if (code == 5) blink = 1
        else if (code == 7) reverse = 1
        else if (code == 22) bold = 0
        else if (code == 25) blink = 0
        else if (code == 27) reverse = 0
        else if (code >= 30 && code <= 37) fg = ansi(code - 30)
        else if (code == 39) fg = 7
        else if (code >= 40 && code <= 47) bg = ansi(code - 40)
        else if (code == 49) bg = 0
        else if (code >= 90 && code <= 97) fg = ansi(code - 90 + 8)
        else if (code >= 100 && code <= 107) bg = ansi(code - 100 + 8)
        else if ((code == 38 || code == 48) && p[i + 1] == 5) {
          if (code == 38) fg = ansi(p[i + 2] % 16); else bg = ansi(p[i + 2] % 16)
          i += 2
        }
      }
    }
    function cell(character) {
      text = text character
      fore = fore substr(hex, fg + 1, 1)
      back = back substr(hex, bg + 1, 1)
      flags = flags (bold ? "b" : blink ? "k" : reverse ? "r" : ".")
    }
    {
      text = ""; fore = ""; back = ""; flags = ""
      line = $0
      while (length(line) > 0) {
        if (substr(line, 1, 2) == "\033[") {
          end = match(line, /[A-Za-z]/)
          if (substr(line, end, 1) == "m") sgr(substr(line, 3, end - 3))
          line = substr(line, end + 1)
        } else {
          cell(substr(line, 1, 1))
          line = substr(line, 2)
        }
      }
      # Cells that were never written are left out of the capture.
      saved_fg = fg; saved_bg = bg; saved_flags = bold blink reverse
      fg = 7; bg = 0; bold = 0; blink = 0; reverse = 0
      while (length(text) < width) cell(" ")
      fg = saved_fg; bg = saved_bg
      bold = substr(saved_flags, 1, 1) + 0; blink = substr(saved_flags, 2, 1) + 0; reverse = substr(saved_flags, 3, 1) + 0
      print text "|" fore "|" back "|" flags
    }'
}

repeat() {
  local count=$1 character=$2 out=""
  while [ "$count" -gt 0 ]; do
    out+=$character
    count=$((count - 1))
  done
  printf '%s' "$out"
}

# row WIDTH BLANK [COLOUR TEXT]...: one row of an expected picture: the
# pieces from column 1 on, then blanks in BLANK. A colour is a CGA number,
# or FOREGROUND/BACKGROUND.
fore_of() { printf %x "${1%/*}"; }
back_of() { printf %x "$([ "${1#*/}" = "$1" ] && echo 0 || echo "${1#*/}")"; }
row() {
  local width=$1 blank=$2 text="" fore="" back="" piece colour
  shift 2
  while [ $# -gt 0 ]; do
    colour=$1 piece=$2
    shift 2
    text+=$piece
    fore+=$(repeat "${#piece}" "$(fore_of "$colour")")
    back+=$(repeat "${#piece}" "$(back_of "$colour")")
  done
  fore+=$(repeat $((width - ${#text})) "$(fore_of "$blank")")
  back+=$(repeat $((width - ${#text})) "$(back_of "$blank")")
  text+=$(repeat $((width - ${#text})) ' ')
  echo "$text|$fore|$back|$(repeat "$width" .)"
}

# expect_picture WHAT < PICTURE: the pane's cells must be the picture.
expect_picture() {
  local expected
  expected=$(cat)
  [ "$expected" = "$(cells)" ] || { fail "$1: the screen differs (expected, then shown):"; diff <(echo "$expected") <(cells) || true; }
}

# blank_rows WIDTH FROM TO [BLANK]: blank rows, in light grey on black
# unless BLANK says otherwise.
blank_rows() {
  local width=$1 from=$2 to=$3 blank=${4:-7}
  for ((r = from; r <= to; r++)); do row "$width" "$blank"; done
}

# The console's colours found at the start, which the run gives its blanks
# back to and in which text written after it comes: the driver starts with
# white on blue, kestrovan.exe with Wine's own light grey on black.
if $driver; then found=15/1; else found=7; fi

# after_run WIDTH: the rest of the row where a run ended. The driver writes a
# text of its own after the run, which comes in the colours found.
after_run() {
  if $driver; then row "$1" $found $found "after the run"; else row "$1" $found; fi
}
# expect_run_cursor ROW WHAT: the cursor visible where the run ended on ROW,
# after the driver's text.
expect_run_cursor() {
  expect_cursor "$1" "$($driver && echo 14 || echo 1)" 1 "$2"
}

if [ "$only" = break ]; then
  $driver || { echo "skipped: the break needs the driver"; exit 77; }
  # A Ctrl-Break raised for the console's programs during the run: the run
  # goes on to its end.
  start 80 25 "$(program break)"
  await_end "the break"
  if shows "the break could not be raised"; then
    echo "skipped: $(pane capture-pane -p | grep -o 'the break could not be raised.*')"
    exit 77
  fi
  expect_status 0 "Ctrl-Break"
  shows "after the break" || fail "Ctrl-Break: the run did not go on"
  finish
  exit 0
fi

# screen_rows NAME FIRST LAST: rows FIRST to LAST of the run NAME on a
# screen of 80 columns, where each of its lines takes one row, in light grey
# beyond its text. The console has no blink: a blinking colour shows steady.
screen_rows() {
  local pieces
  while IFS=$'\x1f' read -r -a pieces; do
    row 80 7 "${pieces[@]}"
  done < <(operations "$1" | awk -F '\t' '
    $3 != "" { pieces = pieces (pieces == "" ? "" : "\x1f") $1 % 16 "\x1f" $3 }
    $2 == "line" { print pieces; pieces = "" }' | sed -n "$2,$3p")
}
# The noon run at 80 columns: up to the sector line, and after it.
run_at_80x25() { screen_rows noon 1 6; }
run_end_at_80x25() { screen_rows noon 7 10; }

# The banner and the rest of the run in their colours; everything else
# cleared in light grey, the driver's marks in every cell too, the last
# column included. From where the run ended the blanks are given back to the
# colours found.
start 80 25 "$(program run X:1 M:500)"
await_end "the run at 80x25"
expect_status 0 "run at 80x25"
expect_picture "run at 80x25" < <(
  run_at_80x25
  run_end_at_80x25
  after_run 80
  blank_rows 80 12 25 $found
)
expect_run_cursor 11 "run at 80x25"

# On a small screen the texts wrap and the text window scrolls; blanks
# scrolled in take the colour of their time. The bottom row stays clear.
start 30 8 "$(program run X:1 M:500)"
await_end "the run at 30x8"
expect_status 0 "run at 30x8"
expect_picture "run at 30x8" < <(
  row 30 11 11 " Fighters invading sector "
  row 30 11 11 " 551 "
  row 30 3 3 "Kestrovans engaging Toll Forma"
  row 30 3 3 "tion."
  row 30 3
  row 30 10 10 "Done! "
  after_run 30
  row 30 $found
)
expect_run_cursor 7 "run at 30x8"

# A text window of one row: each line end blanks it.
start 40 2 "$(program run X:1 M:500)"
await_end "the run at 40x2"
expect_status 0 "run at 40x2"
expect_picture "run at 40x2" < <(after_run 40; row 40 $found)
expect_run_cursor 1 "run at 40x2"

# A console of one row has no text window: the plain route, which writes
# the lines (and scrolls them away) and ends at a fresh row.
start 40 1 "$(program run X:1 M:500)"
await_end "the run at 40x1"
expect_status 0 "run at 40x1"
expect_picture "run at 40x1" < <(after_run 40)

# Blinking light red shows as steady light red: the console has no blink.
start 80 25 "$(program refusal)"
await_end "the refusal"
expect_status 2 "refusal"
expect_picture "refusal" < <(
  screen_rows refusal 1 1
  blank_rows 80 2 25
)
expect_cursor 2 1 1 "refusal"

if $driver; then
  # Typed on row 4, the refusal comes on row 5, where the cursor is, and
  # leaves the command line alone.
  start 80 25 "$(program refusal 5)"
  await_end "the refusal on row 5"
  expect_status 2 "refusal on row 5"
  expect_picture "refusal on row 5" < <(
    blank_rows 80 1 3
    row 80 7 7 'C:\>kestrovan X:1'
    row 80 7 12 "Invalid command line parameters!"
    blank_rows 80 6 25
  )
  expect_cursor 6 1 1 "refusal on row 5"
  # Typed on row 24 with the cursor on the bottom row, which stays clear:
  # the text window makes room for the refusal on its last row, and its
  # line end scrolls once more. The rows scrolled in are given back to the
  # colours found around the refusal.
  start 80 25 "$(program refusal 0)"
  await_end "the refusal on the bottom row"
  expect_status 2 "refusal on the bottom row"
  expect_picture "refusal on the bottom row" < <(
    blank_rows 80 1 21
    row 80 7 7 'C:\>kestrovan X:1'
    row 80 $found 12 "Invalid command line parameters!"
    row 80 $found
    row 80 7
  )
  expect_cursor 24 1 1 "refusal on the bottom row"
fi

# The key wait: the prompt below the report, the cursor still hidden; Ctrl-C
# typed at a terminal reaches the program under Wine as a signal, which the
# run ignores; a key ends the wait and is not shown.
# From the report's own line end on, the blanks were given back to the
# colours found before the report came.
report_rows() {
  run_at_80x25
  row 80 $found
  row 80 $found $found "$1"
  row 80 $found
  row 80 $found $found "Hit any key to return to system"
  blank_rows 80 11 25 $found
}
report_line() {
  pane capture-pane -p | sed -n 8p | sed 's/ *$//'
}
start 80 25 "$(program report X:1 M:1E30)"
if wait_until "the key wait" shows "Hit any key to return to system"; then
  sleep 1  # past the pause before the wait
  expect_cursor 10 32 0 "key wait"
  report=$(report_line)
  [[ $report =~ ^[A-Za-z\ ]+\ in\ module\ KESTROV\ \ at\ address\ [0-9A-F]{4}:[0-9A-F]{4}$ ]] ||
    fail "key wait: no report line on row 8: \"$report\""
  pane send-keys C-c
  sleep 1
  ended && fail "key wait: Ctrl-C typed at the terminal ended the program"
  pane send-keys q
  await_end "the end of the key wait"
  expect_status 1 "key wait"
  expect_picture "key wait" < <(report_rows "$report")
  expect_cursor 11 1 1 "key wait"
fi

# With standard input redirected nobody is at the console: no wait.
start 80 25 "$(program report X:1 M:1E30) < /dev/null"
await_end "the report without a key wait"
expect_status 1 "report, input redirected"
shows "Hit any key" && fail "report, input redirected: the prompt is shown"

# Redirected output: the bytes with CR LF and no colour; the console is
# still cleared.
run_lines() { transcript noon | sed 's/$/\r/'; }
start 80 25 "$(program run X:1 M:500) > out"
await_end "the run with output redirected"
expect_status 0 "run, output redirected"
cmp -s "$run/out" <(run_lines) || { fail "run, output redirected: the bytes differ"; od -c "$run/out" | head -20; }
expect_picture "run, output redirected" < <(after_run 80; blank_rows 80 2 25 $found)

# The fit test takes the width of the console: 30 columns, where no two texts
# of the run fit one row together, so that each comes on a line of its own.
start 30 8 "$(program run X:1 M:500) > out"
await_end "the run with output redirected at 30 columns"
cmp -s "$run/out" <(operations noon | cut -f 3 | sed 's/$/\r/') ||
  { fail "run, output redirected at 30 columns: the bytes differ"; od -c "$run/out" | head -20; }

# A line exactly as wide as the window stays one line: the widest line of
# the run made of more than one text (the banner's second, 66 columns) at
# that width, as at 80 columns.
widest=$(operations noon | awk -F '\t' '{ width += length($3); pieces++ }
                                       $2 == "line" { if (pieces > 1 && width > widest) widest = width; width = 0; pieces = 0 }
                                       END { print widest }')
start "$widest" 25 "$(program run X:1 M:500) > out"
await_end "the run with output redirected at $widest columns"
cmp -s "$run/out" <(run_lines) ||
  { fail "run, output redirected at $widest columns: the bytes differ"; od -c "$run/out" | head -20; }

# No console at all (no terminal): the same bytes as at 80 columns.
run=$(mktemp -d "$scratch/run.XXXXXX")
(cd "$run" && eval "timeout --kill-after=5 60 $(program run X:1 M:500)" > out 2> wine.log < /dev/null) || true
cmp -s "$run/out" <(run_lines) || { fail "run without a console: the bytes differ"; od -c "$run/out" | head -20; }

# NO_COLOR set and not empty: the same cells, all in the colours found, the
# refusal steady as ever, and the plain route's bytes as they were. Set but
# empty, it asks for nothing.
# in_colour COLOUR < PICTURE: the picture with every cell in COLOUR.
in_colour() {
  awk -F '|' -v OFS='|' -v fore="$(fore_of "$1")" -v back="$(back_of "$1")" \
    '{ gsub(/./, fore, $(NF - 2)); gsub(/./, back, $(NF - 1)); print }'
}
start 80 25 "NO_COLOR=1 $(program run X:1 M:500)"
await_end "the run with NO_COLOR"
expect_status 0 "run with NO_COLOR"
expect_picture "run with NO_COLOR" < <(
  { run_at_80x25; run_end_at_80x25; } | in_colour $found
  after_run 80
  blank_rows 80 12 25 $found
)
expect_run_cursor 11 "run with NO_COLOR"
start 80 25 "NO_COLOR=1 $(program refusal)"
await_end "the refusal with NO_COLOR"
expect_status 2 "refusal with NO_COLOR"
expect_picture "refusal with NO_COLOR" < <(
  row 80 7 $found "Invalid command line parameters!"
  blank_rows 80 2 25
)
start 80 25 "NO_COLOR= $(program refusal)"
await_end "the refusal with NO_COLOR empty"
expect_picture "refusal with NO_COLOR empty" < <(
  row 80 7 12 "Invalid command line parameters!"
  blank_rows 80 2 25
)
start 80 25 "NO_COLOR=1 $(program run X:1 M:500) > out"
await_end "the run with output redirected and NO_COLOR"
expect_status 0 "run, output redirected, NO_COLOR"
cmp -s "$run/out" <(run_lines) || { fail "run, output redirected, NO_COLOR: the bytes differ"; od -c "$run/out" | head -20; }
expect_picture "run, output redirected, NO_COLOR" < <(after_run 80; blank_rows 80 2 25 $found)

if $driver; then
  # The text window scrolls, the bottom row keeps what it held; a long text
  # goes on the next rows; after a full row the next text starts a new one,
  # and a full row at the end leaves the cursor in its last column.
  # Under Wine the cursor starts at the top: lines 1 to 24 go to rows that
  # were there and keep what they held beyond the text, the later ones to
  # rows scrolled in, whose blanks are given back to the colours found.
  start 80 25 "$(program bottom)"
  await_end "the scrolling"
  expect_status 0 "scrolling"
  expect_picture "scrolling" < <(
    for ((line = 12; line <= 30; line++)); do
      row 80 "$( ((line <= 24)) && echo 7 || echo $found)" $((line % 2 ? 14 : 10)) "line $line"
    done
    row 80 13 13 "$(repeat 80 w)"
    row 80 $found 15 y
    row 80 15 15 "$(repeat 80 z)"
    row 80 $found 15 zzzzz
    row 80 15 9 "$(repeat 80 v)"
    row 80 7 14/1 "bottom row mark"
  )
  expect_cursor 24 80 1 "scrolling"

  # Ctrl-C at the terminal during the run: the run goes on to its end. (Wine's
  # terminal echoes "^C" where the cursor stands, as it reads no keys
  # meanwhile.) The Ctrl-Break is a test of its own ("break").
  start 80 25 "$(program pause)"
  if wait_until "the pause" shows "before the pause"; then
    pane send-keys C-c
    await_end "the end of the pause"
    expect_status 0 "interrupt keys"
    shows "after the pause" || fail "interrupt keys: the run did not go on"
  fi

  # The console's close event hands the console back, and nothing that the
  # run does afterwards reaches it: no clear, no line; the cursor is visible
  # where the output ended.
  start 80 25 "$(program close)"
  await_end "the close"
  expect_status 0 "close"
  shows "Sector  551 Targetted for Fighter Toss" || fail "close: the screen was cleared after the hand-back"
  ! shows "after the close" || fail "close: a line was shown after the hand-back"
  expect_cursor 7 1 1 "close"

  # The key records a Windows console gives in input mode 0: what was typed
  # before the wait and during its pause is discarded, a key's release is no
  # key, nor is Shift alone; Ctrl-C is one; nothing of it is left, the mode
  # is restored.
  start 80 25 "$(program keys)"
  await_end "the typed keys"
  expect_status 0 "typed keys"
  for finding in "keys typed ahead and in the pause did not end the wait" \
                 "a release after the pause did not end the wait" "shift alone did not end the wait" \
                 "ctrl-c ended the wait" "events left 0" "input mode restored"; do
    shows "$finding" || fail "typed keys: not \"$finding\""
  done
fi

finish
