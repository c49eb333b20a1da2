# The unattended examples for Linux, as the manual page, README.md and the
# archive's README give them: the same cron script, crontab line and systemd
# units in each (the archive's naming /usr/local/bin/kestrovan), and they do
# what the texts say. The script, run with this build's program, deploys in
# the game's directory, whatever the data file's spelling, and logs the run
# and its status; in a directory without the data file, or one that is
# missing, it runs nothing, ends with status 3 and logs why, the shell's own
# errors too. The units pass systemd-analyze verify (where it is installed),
# and the service's check refuses a directory without the data file.
#   bash tests/e2e/unattended_examples_test.sh KESTROVAN
source "$(dirname "$0")/lib.sh"
need awk sed grep shuf
source_dir=$(realpath "$(dirname "$0")/../..")

# The blocks of each text, taken by their first line: the script
# (#!/bin/sh), the units (# /etc/systemd/system/NAME), the crontab line
# (0 4 * * *).
manual_block() {  # an .EX block of the page, its groff escapes undone
  sed 's/\\-/-/g; s/\\(aq/'"'"'/g; s/\\(dq/"/g; s/\\e/\\/g' "$source_dir/man/kestrovan.1" |
    awk -v first="$1" '/^\.EE$/ { taking = 0 } taking { print } /^\.EX$/ { start = NR }
                       NR == start + 1 && $0 == first { taking = 1; print }'
}
markdown_block() {  # a fenced block of README.md
  awk -v first="$1" '/^```/ { taking = 0; fence = NR; next } taking { print }
                     NR == fence + 1 && $0 == first { taking = 1; print }' "$source_dir/README.md"
}
text_block() {  # a block of the archive's README, indented by two, blank lines within it
  awk -v first="  $1" '$0 == first { taking = 1 } taking && $0 != "" && !/^  / { taking = 0 }
                       taking { print }' "$source_dir/packaging/linux/README" | sed 's/^  //; ${/^$/d}'
}
# same NAME FIRST-LINE: the block in all three texts, printed once (to a
# file: a failure counts only in this shell).
same() {
  local manual markdown text
  manual=$(manual_block "$2")
  markdown=$(markdown_block "$2")
  text=$(text_block "$2" | sed 's|/usr/local/bin/kestrovan|/usr/bin/kestrovan|')
  [ -n "$manual" ] || fail "the manual page gives no $1"
  [ "$markdown" = "$manual" ] || fail "README.md's $1 is not the manual page's:"$'\n'"$(diff <(echo "$manual") <(echo "$markdown"))"
  [ "$text" = "$manual" ] || fail "the archive README's $1 is not the manual page's:"$'\n'"$(diff <(echo "$manual") <(echo "$text"))"
  echo "$manual"
}
same "cron script" '#!/bin/sh' > "$scratch/script"
same "systemd timer" '# /etc/systemd/system/kestrovan.timer' > "$scratch/timer"
same "systemd service" '# /etc/systemd/system/kestrovan.service' > "$scratch/service"
same "crontab line" '0 4 * * *  sleep $(shuf -i 0-599 -n 1); sh /srv/tw2002/deploy.sh' > "$scratch/crontab"
script=$(cat "$scratch/script") timer=$(cat "$scratch/timer") service=$(cat "$scratch/service")
crontab=$(cat "$scratch/crontab")
[ "$failures" = 0 ] || finish

# The crontab's command, as cron's shell reads it.
sh -n -c "$(cut -d' ' -f6- <<< "$crontab")" || fail "cron's shell cannot read: $crontab"
for unit in "$script" "$service"; do
  grep -q '/srv/tw2002' <<< "$unit" && grep -q '^/usr/bin/kestrovan \|=/usr/bin/kestrovan ' <<< "$unit" ||
    fail "no game directory or program to set in:"$'\n'"$unit"
done

# run_script DIR: the script for the game directory DIR, with this build's
# program; its status, its log in $scratch/home/kestrovan.log.
mkdir "$scratch/home"
run_script() {
  sed "s|^game=/srv/tw2002\$|game=$1|; s|/usr/bin/kestrovan |$kestrovan |" <<< "$script" > "$scratch/deploy.sh"
  rm -f "$scratch/home/kestrovan.log"
  local status=0
  (cd "$scratch" && HOME=$scratch/home sh deploy.sh < /dev/null > "$scratch/script.out" 2>&1) || status=$?
  [ ! -s "$scratch/script.out" ] || fail "the script wrote beside its log: $(cat "$scratch/script.out")"
  echo "$status"
}
game=$scratch/game
mkdir "$game"
head -c $((126 * 1001 + 19026)) /dev/zero > "$game/TwData.DAT"
status=$(run_script "$game")
log=$(cat "$scratch/home/kestrovan.log" 2> /dev/null || true)
[ "$status" = 0 ] && grep -qx $'Done! \r' <<< "$log" && [ "$(tail -n 1 <<< "$log")" = "exit status 0" ] &&
  grep -q ': kestrovan X:1 M:500$' <<< "$log" || fail "the script in the game's directory: status $status, log:"$'\n'"$log"
[ "$(ls "$game")" = TwData.DAT ] || fail "the script in the game's directory left: $(ls "$game")"
cmp -s "$game/TwData.DAT" <(head -c $((126 * 1001 + 19026)) /dev/zero) && fail "the script did not deploy into TwData.DAT"

for case in empty missing; do
  mkdir -p "$scratch/empty"
  : > "$scratch/empty/twdata.dat.bak"
  status=$(run_script "$scratch/$case")
  log=$(cat "$scratch/home/kestrovan.log" 2> /dev/null || true)
  [ "$status" = 3 ] || fail "the script in the $case directory: status $status"
  [ -n "$log" ] || fail "the script in the $case directory: nothing logged"
  [ "$case" != empty ] || [ "$(ls "$scratch/empty")" = twdata.dat.bak ] ||
    fail "the script in a directory without the data file made: $(ls "$scratch/empty")"
  [ "$case" != missing ] || [ ! -e "$scratch/missing" ] || fail "the script made the missing directory"
done
grep -q 'cd' "$scratch/home/kestrovan.log" || fail "the shell's error for the missing directory is not logged"

# The service's check, by the shell that it names, in the game's directory
# and in one without the data file.
check=$(sed -n "s|^ExecStartPre=/bin/sh -c '\\(.*\\)'\$|\\1|p" <<< "$service")
[ -n "$check" ] || fail "the service has no ExecStartPre= check"
(cd "$game" && sh -c "$check") || fail "the service's check refuses the game's directory: $check"
(cd "$scratch/empty" && sh -c "$check") && fail "the service's check takes a directory without the data file"
grep -qx "WorkingDirectory=/srv/tw2002" <<< "$service" || fail "the service has no WorkingDirectory="

if command -v systemd-analyze > /dev/null; then
  mkdir "$scratch/units"
  sed "s|/srv/tw2002|$game|; s|=/usr/bin/kestrovan |=$kestrovan |" <<< "$service" > "$scratch/units/kestrovan.service"
  echo "$timer" > "$scratch/units/kestrovan.timer"
  (cd "$scratch/units" && systemd-analyze verify ./kestrovan.service ./kestrovan.timer) > "$scratch/verify.out" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$scratch/verify.out")"
else
  echo "systemd-analyze is missing: the units are not verified"
fi
finish
