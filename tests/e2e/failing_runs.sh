# Helpers of the tests of failing data file calls: whole runs of
# build/kestrovan at noon (sector 551, 233 fighters), the report line and exit
# status 1, and the data file byte for byte as it was before the run. Sourced
# after lib.sh.
need_frozen_clock
need cmp

# The lines of a noon run after the banner, up to the write.
deployment_lines() { transcript noon own | sed -n 1,3p; }

# noon_run PREFIX...: a run of "X:1 M:500" at noon with the command words
# PREFIX in front, standard output to ./out, standard error to
# ./err. Sets $status. $binary is the program to run.
binary=$kestrovan
noon_run() {
  status=0
  "$@" env TZ=UTC LD_PRELOAD="$faketime_library" FAKETIME="2026-12-20 12:00:00.005" "$binary" X:1 M:500 \
    > out 2> err < /dev/null || status=$?
}

# expect_failure MESSAGE SITE: the run ended with the report of MESSAGE at
# SITE, after the lines before it, and exit status 1.
expect_failure() {
  { banner; case "$2" in
      "opening the data file" | "reading the drawn sector's record") ;;
      *) deployment_lines ;;
    esac; report "$1" "$2"; } > "$scratch/expected"
  expect_output "$scratch/expected"
  expect_status 1
}

# expect_unchanged NAME: NAME holds what ./before holds.
expect_unchanged() {
  cmp -s before "$1" || fail "$1 changed: $(stat -c %s "$1") bytes, $(stat -c %s before) before"
}

# A data file of LENGTH bytes that differ from their neighbours; sector 551
# must stay free, so the bytes from its fighter count on are zero.
data_file() {
  local length=$1 count=$(($(offset_of 551) + count_at))
  if [ "$length" -le "$count" ]; then
    head -c "$length" /dev/urandom > twdata.dat
  else
    { head -c "$count" /dev/urandom; head -c $((length - count)) /dev/zero; } > twdata.dat
  fi
  cp twdata.dat before
}

record=$(offset_of 551)
