# Conditions of the data file that only an unprivileged user meets, made
# through setpriv. The program is copied where that user may run it.
source "$(dirname "$0")/lib.sh"
need_root "becoming an unprivileged user"
need setpriv timeout mkfifo
source "$(dirname "$0")/failing_runs.sh"

binary=$scratch/kestrovan
cp "$kestrovan" "$binary"
chmod 755 "$binary"
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)

# A read-only data file: every read works, the write is refused.
cd "$(game_dir)"
chmod 755 .
data_file $((record + record_size + 500))
chmod 644 twdata.dat
noon_run "${nobody[@]}"
expect_failure "Path/File access error" "writing the sector record"
expect_unchanged twdata.dat

# A directory that the user cannot write, with no data file to create.
cd "$(game_dir)"
chmod 755 .
noon_run "${nobody[@]}"
expect_failure "Path/File access error" "opening the data file"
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
fifo_case 644 "Bad record number" "reading the drawn sector's record"
fifo_case 622 "Device unavailable" "opening the data file"

finish
