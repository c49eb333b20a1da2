# The archive of the static program (cmake/static_program.cmake) and the
# program in it. The archive holds one folder, kestrovan-VERSION-linux-MACHINE,
# with the program, its manual page, README.md and LICENSE, in the order of
# their names, owned by 0 and 0, with the modes 0755 and 0644, dated at the
# release, gzipped without a name or a time. The program has no interpreter
# and no needed library, is stripped and is for MACHINE. Under EMULATOR
# (qemu-user, for x86-64 too), with nothing but the kernel's calls between
# it and this machine, it gives the native build's bytes in every run of
# tests/qemu/compared_runs_test.sh and takes the run lock, beyond 2^31, as the
# native build does (tests/qemu/lock_test.sh).
#   bash tests/release/archive_test.sh NATIVE_KESTROVAN ARCHIVE EMULATOR...
source "$(dirname "$0")/../e2e/lib.sh"
need tar gzip readelf cmp
archive=$(realpath "$2")
emulator=("${@:3}")
source_dir=$(realpath "$(dirname "$0")/../..")

version=$(sed -n 's/^project(kestrovan VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
name=$(basename "$archive" .tar.gz)
machine=${name#"kestrovan-$version-linux-"}
# The ELF machine of each name that uname -m gives.
declare -A elf_machines=([x86_64]="Advanced Micro Devices X86-64" [i686]="Intel 80386" [armv7l]=ARM
                         [aarch64]=AArch64 [s390x]="IBM S/390")
[ -n "${elf_machines[$machine]:-}" ] || { fail "$name: no kestrovan-$version-linux-MACHINE"; finish; }

release_date=$(sed -n 's/^## [^ ]* - \([0-9-]*\)$/\1/p' "$source_dir/CHANGELOG.md" | head -n 1)
epoch=${SOURCE_DATE_EPOCH:-$(date -u -d "$release_date" +%s)}
stamp=$(date -u -d "@$epoch" '+%F %T')
listing=$(TZ=UTC tar -tvzf "$archive" --numeric-owner --full-time | awk '{ print $1, $2, $4, $5, $6 }')
expected="drwxr-xr-x 0/0 $stamp $name/
-rw-r--r-- 0/0 $stamp $name/LICENSE
-rw-r--r-- 0/0 $stamp $name/README.md
-rwxr-xr-x 0/0 $stamp $name/kestrovan
-rw-r--r-- 0/0 $stamp $name/kestrovan.1"
[ "$listing" = "$expected" ] || fail "the archive holds:"$'\n'"$listing"$'\n'"expected:"$'\n'"$expected"
# No name (flag bits 0), no time, the best compression.
[ "$(hex_of "$archive" 3 6)" = 000000000002 ] || fail "gzip header $(hex_of "$archive" 0 10)"
magic=$( (gzip -dc "$archive" || true) | od -An -v -tx1 -j 257 -N 8 | tr -d ' \n')
[ "$magic" = 7573746172003030 ] || fail "not a POSIX ustar archive: magic $magic"

tar -xzf "$archive" -C "$scratch"
folder=$scratch/$name
for file in README.md LICENSE man/kestrovan.1; do
  cmp -s "$folder/$(basename "$file")" "$source_dir/$file" || fail "$(basename "$file") is not $file"
done
program=$folder/kestrovan
headers=$(readelf -hlSdW "$program")
[[ "$headers" =~ Machine:\ +${elf_machines[$machine]}$'\n' ]] ||
  fail "the program is for another machine than $machine: $(grep Machine: <<< "$headers")"
! grep -q 'INTERP' <<< "$headers" || fail "the program names an interpreter: $(grep -A1 INTERP <<< "$headers")"
! grep -q '(NEEDED)' <<< "$headers" || fail "the program needs libraries: $(grep '(NEEDED)' <<< "$headers")"
! grep -qE '\] \.(symtab|debug_)' <<< "$headers" || fail "the program is not stripped"

# The runs, and the lock.
need "${emulator[0]}"
for test in compared_runs lock; do
  status=0
  bash "$source_dir/tests/qemu/${test}_test.sh" "$kestrovan" "$program" "${emulator[@]}" || status=$?
  [ "$status" = 0 ] || [ "$status" = 77 ] || fail "the static program for $machine in tests/qemu/${test}_test.sh"
  [ "$status" != 77 ] || [ "$failures" != 0 ] || skip "tests/qemu/${test}_test.sh skipped"
done
finish
