# The data file under real failing conditions: whole runs of build/kestrovan
# at noon (sector 551, 233 fighters), the report line and exit status 1, and
# the data file byte for byte as it was before the run.
source "$(dirname "$0")/lib.sh"
need_frozen_clock
need cmp

run_source=$(realpath "$(dirname "$0")/../../src/deployment_run.cpp")

# The lines of a noon run up to the write.
deployment_lines() {
  cat <<'TEXT'
Sector  551 Targetted for Fighter Toss
 233  Fighters invading sector  551 
Kestrovans engaging Toll Formation.
TEXT
}

# report MESSAGE CALL: the report line for a failure of CALL, located at the
# line of deployment_run.cpp that makes the call.
report() {
  local line
  line=$(grep -n -F "$2" "$run_source" | head -n 1 | cut -d: -f1)
  [ -n "$line" ] || { echo "no call $2 in $run_source"; exit 1; }
  printf '\n%s in module KESTROV  at address 1A5C:%04X\n' "$1" "$line"
}

# noon_run PREFIX...: a run of "X:1 M:500" at noon with the command words
# PREFIX in front, standard output to ./out, standard error to
# ./err. Sets $status. $binary is the program to run.
binary=$kestrovan
noon_run() {
  status=0
  "$@" env TZ=UTC LD_PRELOAD="$faketime_library" FAKETIME="2026-12-20 12:00:00.005" "$binary" X:1 M:500 \
    > out 2> err < /dev/null || status=$?
}

# expect_failure MESSAGE CALL: the run ended with the report of MESSAGE after
# the lines before CALL, and exit status 1.
expect_failure() {
  { banner; case "$2" in
      file.open* | file.read_record*) ;;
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
  local length=$1 count=$((126 * 551 + 19026 + 104))
  if [ "$length" -le "$count" ]; then
    head -c "$length" /dev/urandom > twdata.dat
  else
    { head -c "$count" /dev/urandom; head -c $((length - count)) /dev/zero; } > twdata.dat
  fi
  cp twdata.dat before
}

record=$((126 * 551 + 19026))

# A directory where the data file should be.
cd "$(game_dir)"
mkdir twdata.dat
noon_run
expect_failure "Path/File access error" "file.open("
[ -d twdata.dat ] && [ -z "$(ls -A twdata.dat)" ] || fail "the directory twdata.dat changed"
[ "$(ls)" = "$(printf 'err\nout\ntwdata.dat')" ] || fail "files appeared: $(ls | tr '\n' ' ')"

# A current directory that has been removed: no directory to create the file in.
gone=$(game_dir)
cd "$gone"
rmdir "$gone"
status=0
frozen 12:00:00.005 "$kestrovan" X:1 M:500 > "$scratch/out" < /dev/null || status=$?
cd "$scratch"
expect_failure "Path not found" "file.open("
[ ! -e "$gone" ] || fail "the removed directory came back"

# The data file a link into a volume that is not mounted: "Path not found",
# and no file is created beside the link, where the game would never read it.
# A link to a file is followed, and the deployment lands in that file.
cd "$(game_dir)"
ln -s "$scratch/unmounted/twdata.dat" twdata.dat
noon_run
expect_failure "Path not found" "file.open("
[ "$(ls)" = "$(printf 'err\nout\ntwdata.dat')" ] || fail "files appeared beside the link: $(ls | tr '\n' ' ')"
mkdir "$scratch/unmounted"
(cd "$scratch/unmounted" && data_file $((record + 126)))
noon_run
expect_status 0
[ -L twdata.dat ] || fail "the link was replaced"
[ "$(hex_of "$scratch/unmounted/twdata.dat" $((record + 104)) 2)" = e900 ] || fail "no deployment through the link"

# A file size limit below the record: nothing can be written, nothing is.
cd "$(game_dir)"
data_file 30000
noon_run prlimit --fsize=$((record - 1000))
expect_failure "Disk full" "file.write_record("
expect_unchanged twdata.dat

# A file size limit inside the record, of a file that ends inside it: the
# write stores part of the record and grows the file, which is put back.
cd "$(game_dir)"
data_file $((record + 40))
noon_run prlimit --fsize=$((record + 90))
expect_failure "Disk full" "file.write_record("
expect_unchanged twdata.dat

# The same limit for a longer file: the limit holds for writing in place too,
# and the bytes stored before it are put back.
cd "$(game_dir)"
data_file $((record + 126 + 500))
noon_run prlimit --fsize=$((record + 90))
expect_failure "Disk full" "file.write_record("
expect_unchanged twdata.dat

# Failures injected by strace into the calls on the data file.
# inject_case INJECTION MESSAGE CALL: a file that holds sector 551's record whole.
inject_case() {
  cd "$(game_dir)"
  data_file $((record + 126 + 500))
  noon_run strace -f -o /dev/null -P twdata.dat -P "$PWD/twdata.dat" -e inject="$1"
  expect_failure "$2" "$3"
  expect_unchanged twdata.dat
}
if command -v strace > /dev/null && strace -o /dev/null true 2> /dev/null; then
  inject_case pwrite64:error=ENOSPC:when=1 "Disk full" "file.write_record("
  inject_case pwrite64:error=EIO:when=1 "Device I/O error" "file.write_record("
  inject_case pread64:error=EIO:when=1 "Device I/O error" "file.read_record("
  # Read and write access refused: opened for writing only, which cannot read.
  inject_case openat:error=EACCES:when=1 "Path/File access error" "file.read_record("
else
  echo "strace cannot trace here: its cases are left out"
fi

# Closed standard descriptors where /dev/null cannot be opened (a jail
# without devices): the data file must still not take their place and
# receive the run's lines. Every record is free, so any draw will do.
if [ "$(id -u)" = 0 ] && unshare -m sh -c 'mount -t tmpfs none /dev' 2> /dev/null; then
  for closed in ">&-" "<&- >&- 2>&-"; do
    cd "$(game_dir)"
    { head -c 19152 /dev/zero | tr '\0' H; head -c $((126 * 1000)) /dev/zero; } > twdata.dat
    cp twdata.dat before
    status=0
    unshare -m sh -c "mount -t tmpfs none /dev && exec \"\$0\" X:1 M:500 $closed" "$kestrovan" < /dev/null || status=$?
    expect_status 0
    cmp -s -n 19152 before twdata.dat || fail "with $closed and no /dev/null the data file took the output"
    [ "$(stat -c %s twdata.dat)" = "$(stat -c %s before)" ] || fail "with $closed and no /dev/null the length changed"
  done
else
  echo "no mount namespace: the cases without /dev/null are left out"
fi

# Conditions that only an unprivileged user meets. The program is copied
# where that user may run it.
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  binary=$scratch/kestrovan
  cp "$kestrovan" "$binary"
  chmod 755 "$binary"
  nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)

  # A read-only data file: every read works, the write is refused.
  cd "$(game_dir)"
  chmod 755 .
  data_file $((record + 126 + 500))
  chmod 644 twdata.dat
  noon_run "${nobody[@]}"
  expect_failure "Path/File access error" "file.write_record("
  expect_unchanged twdata.dat

  # A directory that the user cannot write, with no data file to create.
  cd "$(game_dir)"
  chmod 755 .
  noon_run "${nobody[@]}"
  expect_failure "Path/File access error" "file.open("
  [ "$(ls)" = "$(printf 'err\nout')" ] || fail "files appeared: $(ls | tr '\n' ' ')"

  # A FIFO in place of the data file, which the user may only read, or only
  # write: opening one way waits for a partner that never comes, so the run
  # must not wait. Reading it cannot be positioned; writing it finds no reader.
  fifo_case() {
    cd "$(game_dir)"
    chmod 755 .
    mkfifo -m "$1" twdata.dat
    noon_run timeout -s KILL 20 "${nobody[@]}"
    expect_failure "$2" "$3"
    [ -p twdata.dat ] || fail "the FIFO twdata.dat was replaced"
  }
  fifo_case 644 "Bad record number" "file.read_record("
  fifo_case 622 "Device unavailable" "file.open("
  binary=$kestrovan
else
  echo "not root: the cases of an unprivileged user are left out"
fi

finish
