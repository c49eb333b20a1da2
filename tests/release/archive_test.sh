# The archive of the static program (cmake/static_program.cmake) and the
# program in it. The archive holds one folder, kestrovan-VERSION-linux-MACHINE,
# with the program, its manual page (dated at the release), the operators'
# README and LICENSE, in the order of their names, owned by 0 and 0, with the
# modes 0755 and 0644, dated at the release, gzipped without a name or a
# time. The README names the archive, is at most 79 columns wide and names
# no file of the source that is not beside it. The program has no interpreter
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
# The ELF machine of each name that uname -m gives, from the table of
# machines: the rest of its line.
declare -A elf_machines=()
while read -r system _ _ processor _ elf_machine; do
  [ "$system" != linux ] || elf_machines[$processor]=$elf_machine
done < <(grep -v '^#' "$source_dir/cmake/machines.txt")
[ -n "${elf_machines[$machine]:-}" ] || { fail "$name: no kestrovan-$version-linux-MACHINE"; finish; }

release_date=$(sed -n 's/^## [^ ]* - \([0-9-]*\)$/\1/p' "$source_dir/CHANGELOG.md" | head -n 1)
epoch=${SOURCE_DATE_EPOCH:-$(date -u -d "$release_date" +%s)}
stamp=$(date -u -d "@$epoch" '+%F %T')
listing=$(TZ=UTC tar -tvzf "$archive" --numeric-owner --full-time | awk '{ print $1, $2, $4, $5, $6 }')
expected="drwxr-xr-x 0/0 $stamp $name/
-rw-r--r-- 0/0 $stamp $name/LICENSE
-rw-r--r-- 0/0 $stamp $name/README
-rwxr-xr-x 0/0 $stamp $name/kestrovan
-rw-r--r-- 0/0 $stamp $name/kestrovan.1"
[ "$listing" = "$expected" ] || fail "the archive holds:"$'\n'"$listing"$'\n'"expected:"$'\n'"$expected"
# No name (flag bits 0), no time, the best compression.
[ "$(hex_of "$archive" 3 6)" = 000000000002 ] || fail "gzip header $(hex_of "$archive" 0 10)"
magic=$( (gzip -dc "$archive" || true) | od -An -v -tx1 -j 257 -N 8 | tr -d ' \n')
[ "$magic" = 7573746172003030 ] || fail "not a POSIX ustar archive: magic $magic"

tar -xzf "$archive" -C "$scratch"
folder=$scratch/$name
cmp -s "$folder/LICENSE" "$source_dir/LICENSE" || fail "LICENSE is not the licence"
# The manual page is the source's, its .TH line naming the version and the
# release date.
cmp -s "$folder/kestrovan.1" <(sed "1s/.*/.TH KESTROVAN 1 $release_date \"kestrovan $version\" \"User Commands\"/" \
                                   "$source_dir/man/kestrovan.1") ||
  fail "kestrovan.1 is not the manual page of version $version, dated $release_date: $(head -n 1 "$folder/kestrovan.1")"
readme=$folder/README
cmp -s "$readme" <(sed "s/@PROJECT_VERSION@/$version/g; s/@kestrovan_archive@/$name/g; s/@CMAKE_SYSTEM_PROCESSOR@/$machine/g" \
                       "$source_dir/packaging/linux/README") || fail "README is not packaging/linux/README for $name"
wide=$(LC_ALL=C awk 'length > 79 { print FNR ": " length " columns" }' "$readme")
[ -z "$wide" ] || fail "README has lines wider than 79 columns:"$'\n'"$wide"
# No link or picture, and no name of a file or folder of the source that is
# not in the archive (docs/..., scripts/test, README.md, CHANGELOG.md ...).
! grep -nE '\]\(|<[a-z]+://' "$readme" || fail "README links to what is not beside it"
if git -C "$source_dir" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  source_files=$(git -C "$source_dir" ls-files)
else
  source_files=$(cd "$source_dir" && find . -path './build*' -prune -o -path ./dist -prune -o -path ./.git -prune -o \
                 -type f -print | sed 's|^\./||')
fi
# Each file's path, and each folder's with its slash, but LICENSE's.
awk -F / '$0 != "LICENSE" { print } { for (i = 1; i < NF; i++) { folder = folder $i "/"; print folder } folder = "" }' \
  <<< "$source_files" | LC_ALL=C sort -u > "$scratch/source-names"
# A name counts where it stands as a word of its own: no part of a longer
# path or name.
named=$(LC_ALL=C awk '
  function part(c) { return c ~ /[A-Za-z0-9_.\/-]/ }
  NR == FNR { names[$0]; next }
  { for (name in names) {
      rest = $0; before = ""
      while ((at = index(rest, name)) > 0) {
        previous = at > 1 ? substr(rest, at - 1, 1) : substr(before, length(before), 1)
        after = substr(rest, at + length(name), 2)
        if (!part(previous) && (name ~ /\/$/ || !part(substr(after, 1, 1)) || after ~ /^\.([^A-Za-z0-9]|$)/))
          found[name]
        before = before substr(rest, 1, at); rest = substr(rest, at + 1)
      }
  } }
  END { for (name in found) print name }' "$scratch/source-names" "$readme" | LC_ALL=C sort)
[ -z "$named" ] || fail "README names what is not beside it: $(echo $named)"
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
