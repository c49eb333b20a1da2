# Failures that strace injects into the calls on the data file.
source "$(dirname "$0")/lib.sh"
need strace
strace -o /dev/null true 2> /dev/null || skip "strace cannot trace here"
source "$(dirname "$0")/failing_runs.sh"

# inject_case INJECTION MESSAGE SITE: a file that holds sector 551's record whole.
inject_case() {
  cd "$(game_dir)"
  data_file $((record + record_size + 500))
  noon_run strace -f -o /dev/null -P twdata.dat -P "$PWD/twdata.dat" -e inject="$1"
  expect_failure "$2" "$3"
  expect_unchanged twdata.dat
}
inject_case pwrite64:error=ENOSPC:when=1 "Disk full" "writing the sector record"
inject_case pwrite64:error=EIO:when=1 "Device I/O error" "writing the sector record"
inject_case pread64:error=EIO:when=1 "Device I/O error" "reading the drawn sector's record"
# Read and write access refused: opened for writing only, which cannot read.
inject_case openat:error=EACCES:when=1 "Path/File access error" "reading the drawn sector's record"

finish
