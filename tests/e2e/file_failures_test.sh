# The data file under real failing conditions that need no privilege and no
# tracer: something else in its place, a directory gone, a file size limit.
source "$(dirname "$0")/lib.sh"
need prlimit
source "$(dirname "$0")/failing_runs.sh"

# A directory where the data file should be.
cd "$(game_dir)"
mkdir twdata.dat
noon_run
expect_failure "Path/File access error" "opening the data file"
[ -d twdata.dat ] && [ -z "$(ls -A twdata.dat)" ] || fail "the directory twdata.dat changed"
[ "$(ls)" = "$(printf 'err\nout\ntwdata.dat')" ] || fail "files appeared: $(ls | tr '\n' ' ')"

# A current directory that has been removed: no directory to create the file in.
gone=$(game_dir)
cd "$gone"
rmdir "$gone"
status=0
frozen 12:00:00.005 "$kestrovan" X:1 M:500 > "$scratch/out" < /dev/null || status=$?
cd "$scratch"
expect_failure "Path not found" "opening the data file"
[ ! -e "$gone" ] || fail "the removed directory came back"

# The data file a link into a volume that is not mounted: "Path not found",
# and no file is created beside the link, where the game would never read it.
# A link to a file is followed, and the deployment lands in that file.
cd "$(game_dir)"
ln -s "$scratch/unmounted/twdata.dat" twdata.dat
noon_run
expect_failure "Path not found" "opening the data file"
[ "$(ls)" = "$(printf 'err\nout\ntwdata.dat')" ] || fail "files appeared beside the link: $(ls | tr '\n' ' ')"
mkdir "$scratch/unmounted"
(cd "$scratch/unmounted" && data_file $((record + record_size)))
noon_run
expect_status 0
[ -L twdata.dat ] || fail "the link was replaced"
[ "$(hex_of "$scratch/unmounted/twdata.dat" $((record + count_at)) 2)" = e900 ] || fail "no deployment through the link"

# The same link beside a real file under the capitals: the game opens the
# link, and would never see a deployment into TWDATA.DAT.
cd "$(game_dir)"
data_file $((record + record_size))
mv twdata.dat TWDATA.DAT
ln -s "$scratch/nowhere/twdata.dat" twdata.dat
noon_run
expect_failure "Path not found" "opening the data file"
expect_unchanged TWDATA.DAT

# A file size limit below the record: nothing can be written, nothing is.
cd "$(game_dir)"
data_file 30000
noon_run prlimit --fsize=$((record - 1000))
expect_failure "Disk full" "writing the sector record"
expect_unchanged twdata.dat

# A file size limit inside the record, of a file that ends inside it: the
# write stores part of the record and grows the file, which is put back.
cd "$(game_dir)"
data_file $((record + 40))
noon_run prlimit --fsize=$((record + 90))
expect_failure "Disk full" "writing the sector record"
expect_unchanged twdata.dat

# The same limit for a longer file: the limit holds for writing in place too,
# and the bytes stored before it are put back.
cd "$(game_dir)"
data_file $((record + record_size + 500))
noon_run prlimit --fsize=$((record + 90))
expect_failure "Disk full" "writing the sector record"
expect_unchanged twdata.dat

finish
