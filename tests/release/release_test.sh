# Two releases of the archive for x86-64 and the package for amd64
# (`scripts/release linux-x86_64 deb-amd64`), made side by side from two git
# clones of this source that differ wherever they can: one commit deep and
# the whole history, at directory depths 1 and 5, cloned and released under
# the umasks 022 and 077, in the time zones UTC and Asia/Tokyo and the locales
# C.UTF-8 and C. Changes not committed yet go into both. Both releases must
# name each artifact as they make it and give the same SHA256SUMS, which
# `sha256sum -c` checks, and the archive must be the one made in this build
# (static/). docs/release.md shows the whole check, of every artifact, made
# by hand.
#   bash tests/release/release_test.sh NATIVE_KESTROVAN ARCHIVE BUILD_TYPE
source "$(dirname "$0")/../e2e/lib.sh"
need git cmake cpack tar gzip sha256sum c++ dpkg
archive=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/../..")
git -C "$source_dir" rev-parse --is-inside-work-tree > /dev/null 2>&1 || skip "$source_dir is no git checkout"
version=$(sed -n 's/^project(kestrovan VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
artifacts=(kestrovan-"$version"-linux-x86_64.tar.gz kestrovan_"$version"_amd64.deb)
[ "$(dpkg --print-architecture)" = amd64 ] && [ "$(uname -m)" = x86_64 ] || skip "not an amd64 machine"

git -C "$source_dir" diff HEAD --binary > "$scratch/changes.diff"
git -C "$source_dir" ls-files -z --others --exclude-standard > "$scratch/new-files"

# clone DIR UMASK DEPTH...: a clone of the source in DIR under UMASK (git
# clone's options DEPTH...), with the changes and new files of the source.
clone() {
  local dir=$1 umask=$2
  shift 2
  (umask "$umask" &&
     mkdir -p "$(dirname "$dir")" &&
     git clone -q "$@" "file://$source_dir" "$dir" &&
     { [ ! -s "$scratch/changes.diff" ] || git -C "$dir" apply --binary "$scratch/changes.diff"; } &&
     (cd "$source_dir" && tar -c --null -T "$scratch/new-files" -f -) | tar -x -C "$dir" -f -)
}
# release DIR UMASK ZONE LOCALE: the release made there, its log in DIR.log.
release() {
  (cd "$1" && umask "$2" && env -u SOURCE_DATE_EPOCH TZ="$3" LC_ALL="$4" \
     scripts/release -j 2 linux-x86_64 deb-amd64) > "$1.log" 2>&1
}

copy_a=$scratch/a
copy_b=$scratch/the/source/cloned/deeper/b
zone_b=Asia/Tokyo
[ -e "/usr/share/zoneinfo/$zone_b" ] || zone_b=JST-9
clone "$copy_a" 022 --depth 1 || fail "cannot clone the source into $copy_a"
clone "$copy_b" 077 || fail "cannot clone the source into $copy_b"
[ "$failures" = 0 ] || finish
status_a=0 status_b=0
release "$copy_a" 022 UTC C.UTF-8 &
release_a=$!
release "$copy_b" 077 "$zone_b" C || status_b=$?
wait "$release_a" || status_a=$?

for copy in "$copy_a" "$copy_b"; do
  status=$status_a
  [ "$copy" = "$copy_a" ] || status=$status_b
  [ "$status" = 0 ] || { fail "scripts/release in $copy: exit status $status:"$'\n'"$(tail -n 40 "$copy.log")"; continue; }
  for file in "${artifacts[@]}" SHA256SUMS; do
    grep -q " dist/$file" "$copy.log" || fail "scripts/release in $copy does not name dist/$file:"$'\n'"$(cat "$copy.log")"
  done
  listed=$(cut -d' ' -f3 "$copy/dist/SHA256SUMS" | tr '\n' ' ')
  [ "$listed" = "$(printf '%s\n' "${artifacts[@]}" | LC_ALL=C sort | tr '\n' ' ')" ] ||
    fail "$copy/dist/SHA256SUMS lists $listed"
  (cd "$copy/dist" && sha256sum -c SHA256SUMS) > "$scratch/check.out" 2>&1 ||
    fail "sha256sum -c in $copy/dist: $(cat "$scratch/check.out")"
done
if [ "$failures" = 0 ]; then
  cmp -s "$copy_a/dist/SHA256SUMS" "$copy_b/dist/SHA256SUMS" ||
    fail "the two releases differ:"$'\n'"$(diff "$copy_a/dist/SHA256SUMS" "$copy_b/dist/SHA256SUMS")"
  # This build's archive is a release's when it is built as a release is.
  [ "$3" != RelWithDebInfo ] || cmp -s "$archive" "$copy_a/dist/${artifacts[0]}" ||
    fail "$archive is not the release's ${artifacts[0]}"
fi
finish
