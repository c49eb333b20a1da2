# Reproducible releases: two releases of every artifact (scripts/release),
# made apart from two copies of this source that differ wherever they can.
# The copies are git clones, one commit deep and with the whole history
# (where the source is no git checkout, copies of its files), at directory
# depths 1 and 5, with the changes not committed yet; the second is made
# once the first release has ended, seconds later. They are made and
# released under the umasks 022 and 077, in the time zones UTC and
# Asia/Tokyo, in the locales C and en_US.UTF-8 (which sort names otherwise),
# by this user and, run as root, by an unprivileged one, with
# SOURCE_DATE_EPOCH unset. Then:
# - each release names each file of dist/ as it makes it; SHA256SUMS lists
#   every other file of dist/, in the order of the names in the C locale,
#   and `sha256sum -c` passes; dist/ has mode 0755, each file in it 0644;
# - every file of the two dist/ is the same, byte for byte (diffoscope
#   shows a difference), and so is each build's program in build-release/,
#   with its debug information;
# - no program and no artifact (unpacked, with the gzipped files in it)
#   holds a path of either copy;
# - in every artifact the files come in the order of their names, dated at
#   the newest release in CHANGELOG.md; in a Debian package every directory
#   and the program have mode 0755, every other file 0644;
# - SOURCE_DATE_EPOCH, set when cpack runs, dates the files of a package;
# - this build's static archive is the release's when it is built as a
#   release is (RelWithDebInfo).
# A new artifact of scripts/release is in dist/, and so checked, as it is.
#   bash tests/release/reproducible_test.sh NATIVE_KESTROVAN ARCHIVE BUILD_TYPE
test_limit=870  # within ctest's 900
source "$(dirname "$0")/../e2e/lib.sh"
need cmake cpack tar gzip zgrep date dpkg dpkg-deb sha256sum cmp
archive=$(realpath "$2")
source_dir=$(realpath "$(dirname "$0")/../..")
# scripts/release makes the Debian package of amd64 with this machine's compiler.
[ "$(dpkg --print-architecture)" = amd64 ] && [ "$(uname -m)" = x86_64 ] || skip "not an amd64 machine"
# What this machine cannot vary; the test then shows as skipped, once the
# rest has passed.
left_out=()

# copy DIR UMASK DEPTH...: a copy of the source in DIR, made under UMASK: a
# clone (git clone's options DEPTH...) with the changes and new files of the
# source, or, where the source is no git checkout, its files but the build
# directories, dated now.
if git -C "$source_dir" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  need git
  git -C "$source_dir" diff HEAD --binary > "$scratch/changes.diff"
  git -C "$source_dir" ls-files -z --others --exclude-standard > "$scratch/new-files"
  copy() {
    local dir=$1 umask=$2
    shift 2
    (umask "$umask" &&
       git clone -q "$@" "file://$source_dir" "$dir" &&
       { [ ! -s "$scratch/changes.diff" ] || git -C "$dir" apply --binary "$scratch/changes.diff"; } &&
       (cd "$source_dir" && tar -c --null -T "$scratch/new-files" -f -) | tar -x -C "$dir" -f -)
  }
else
  copy() {
    (umask "$2" && mkdir "$1" &&
       tar -C "$source_dir" -c --exclude=./.git --exclude='./build*' --exclude=./dist -f - . |
       tar -x -C "$1" --no-same-permissions --touch -f -)
  }
fi

# The second release's user: an unprivileged one where this one is root.
as_b=()
if [ "$(id -u)" = 0 ]; then
  need setpriv
  as_b=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  left_out+=("another user (not root)")
fi
# Its locale, made here: en_US.UTF-8 sorts "-" and "_" otherwise than C.
locales=$scratch/locales
locale_b=en_US.UTF-8 locpath_b=$locales
if ! command -v localedef > /dev/null ||
   ! (umask 022 && mkdir "$locales" && localedef -i en_US -f UTF-8 "$locales/$locale_b") > "$scratch/localedef.log" 2>&1; then
  locale_b=C.UTF-8 locpath_b=""
  left_out+=("a locale that sorts otherwise than C (localedef -i en_US -f UTF-8: $(tail -n 1 "$scratch/localedef.log" 2> /dev/null))")
fi
zone_b=Asia/Tokyo
# Without the time zone database, the same zone in a POSIX TZ.
[ -e "/usr/share/zoneinfo/$zone_b" ] || zone_b=JST-9

# release DIR UMASK ZONE LOCALE [COMMAND...]: scripts/release in DIR under
# UMASK, run through COMMAND (setpriv), its log in DIR.log; the locales
# made here where $locpath names them. HOME is DIR: the unprivileged user
# has none.
release() {
  local dir=$1 umask=$2 zone=$3 locale=$4
  shift 4
  (cd "$dir" && umask "$umask" &&
     "$@" env -u SOURCE_DATE_EPOCH HOME="$dir" TZ="$zone" LC_ALL="$locale" ${locpath:+"LOCPATH=$locpath"} \
       scripts/release -j 8) > "$dir.log" 2>&1
}

copy_a=$scratch/a
copy_b=$scratch/the/source/cloned/deeper/b
copy "$copy_a" 022 --depth 1 || { fail "cannot copy the source into $copy_a"; finish; }
status=0
release "$copy_a" 022 UTC C || status=$?
if [ "$status" != 0 ] && grep -q '^release: .* missing: ' "$copy_a.log"; then
  skip "$(grep '^release: ' "$copy_a.log")"
fi
[ "$status" = 0 ] || { fail "scripts/release in $copy_a: exit status $status:"$'\n'"$(tail -n 40 "$copy_a.log")"; finish; }
(umask 022 && mkdir -p "$(dirname "$copy_b")")
copy "$copy_b" 077 || { fail "cannot copy the source into $copy_b"; finish; }
[ ${#as_b[@]} = 0 ] || chown -R 65534:65534 "$copy_b"
status=0
locpath=$locpath_b release "$copy_b" 077 "$zone_b" "$locale_b" "${as_b[@]}" || status=$?
[ "$status" = 0 ] || { fail "scripts/release in $copy_b: exit status $status:"$'\n'"$(tail -n 40 "$copy_b.log")"; finish; }

# What each release says and holds of dist/.
for copy in "$copy_a" "$copy_b"; do
  files=$(cd "$copy/dist" && LC_ALL=C ls)
  for file in $files; do
    grep -qF " dist/$file" "$copy.log" || fail "scripts/release in $copy does not name dist/$file:"$'\n'"$(cat "$copy.log")"
  done
  listed=$(cut -d' ' -f3 "$copy/dist/SHA256SUMS")
  expected=$(grep -vx SHA256SUMS <<< "$files")
  [ "$listed" = "$expected" ] ||
    fail "$copy/dist/SHA256SUMS lists"$'\n'"$listed"$'\n'"where the other files of dist/, in the C locale's order, are"$'\n'"$expected"
  (cd "$copy/dist" && sha256sum -c SHA256SUMS) > "$scratch/check.out" 2>&1 ||
    fail "sha256sum -c in $copy/dist: $(cat "$scratch/check.out")"
  modes=$(cd "$copy" && find dist -printf '%m %p\n' | grep -vx '755 dist' | grep -v '^644 dist/' || true)
  [ -z "$modes" ] || fail "in $copy, of other modes than 0755 for dist/ and 0644 for its files:"$'\n'"$modes"
  # Each kind, so that the checks of a kind below check something.
  for kind in deb zip tar.gz; do
    grep -q "\.$kind\$" <<< "$files" || fail "$copy/dist holds no .$kind"
  done
done
[ "$failures" = 0 ] || finish

# show_difference FILE1 FILE2: the first difference of the two, by diffoscope
# when it is installed, else the bytes around it.
show_difference() {
  if command -v diffoscope > /dev/null; then
    timeout 60 diffoscope --no-progress --text - "$1" "$2" 2>&1 | head -n 60 || true
    return
  fi
  local at file
  at=$(cmp "$1" "$2" 2>&1 | sed -n 's/.* byte \([0-9]*\).*/\1/p')
  echo "(without diffoscope) the first difference is at byte ${at:-?} of $(stat -c %s "$1") and $(stat -c %s "$2"):"
  [ -n "$at" ] || return 0
  for file in "$1" "$2"; do
    echo "$file:"
    od -A d -t x1z -j $((at > 32 ? at - 33 : 0)) -N 64 "$file"
  done
}

# The two releases, file by file, and the programs of their builds.
files=$(cd "$copy_a/dist" && LC_ALL=C ls)
[ "$files" = "$(cd "$copy_b/dist" && LC_ALL=C ls)" ] ||
  fail "the releases hold other files:"$'\n'"$(diff <(echo "$files") <(cd "$copy_b/dist" && LC_ALL=C ls))"
programs=$(cd "$copy_a" && ls build-release/*/kestrovan build-release/*/kestrovan.exe 2> /dev/null || true)
[ -n "$programs" ] || fail "no program in $copy_a/build-release"
for file in $(sed 's|^|dist/|' <<< "$files") $programs; do
  [ -f "$copy_b/$file" ] || { fail "no $file in $copy_b"; continue; }
  cmp -s "$copy_a/$file" "$copy_b/$file" ||
    fail "$file differs:"$'\n'"$(show_difference "$copy_a/$file" "$copy_b/$file")"
done

# unpack FILE: the artifact unpacked into the new directory $unpacked, and
# the archives in it too (the members of a .deb, each into MEMBER.d), every
# file with its time.
unpack() {
  local inner
  unpacked=$(mktemp -d "$scratch/unpacked.XXXXXX")
  (cd "$unpacked" && cmake -E tar xf "$1") || fail "cannot unpack $1"
  for inner in "$unpacked"/*.tar*; do
    [ -f "$inner" ] || continue
    mkdir "$inner.d"
    (cd "$inner.d" && cmake -E tar xf "$inner") || fail "cannot unpack $1: $(basename "$inner")"
  done
}

# expect_no_path NAME FILE...: none of the files (an artifact's unpacked
# too) holds a path of either copy, those of their build directories among
# them.
expect_no_path() {
  local name=$1 held
  shift
  held=$( (grep -r -l -a -F -e "$copy_a" -e "$copy_b" "$@"
           find "$@" -name '*.gz' ! -name '*.tar.gz' -exec zgrep -l -a -F -e "$copy_a" -e "$copy_b" {} +) |
         sed "s|^$scratch/unpacked\.[^/]*/||" | tr '\n' ' ' || true)
  [ -z "$held" ] || fail "$name holds the path of its build, in: $held"
}

# expect_sorted NAME FILE: the files of the artifact (its data.tar.*, in a
# .deb, unpacked in $unpacked) come in the order of their names, not in the
# order in which a file system happened to list them.
expect_sorted() {
  local archive listing
  archive=$(find "$unpacked" -maxdepth 1 -type f -name 'data.tar*')
  listing=$(cmake -E tar tf "${archive:-$2}")
  [ "$listing" = "$(LC_ALL=C sort <<< "$listing")" ] ||
    fail "$1: $(basename "${archive:-$2}") is not in the order of the names:"$'\n'"$listing"
}

# expect_times NAME EPOCH: every file in the artifact unpacked in $unpacked
# (in its inner archives, in a .deb) has the time EPOCH.
expect_times() {
  local times
  if compgen -G "$unpacked/*.tar*.d" > /dev/null; then
    times=$(find "$unpacked"/*.tar*.d -type f -printf '%T@ %P\n')
  else
    times=$(find "$unpacked" -type f -printf '%T@ %P\n')
  fi
  times=$(grep -v "^$2\(\.0*\)\? " <<< "$times" || true)
  [ -z "$times" ] || fail "$1: files not dated $(date -u -d "@$2" '+%F %T UTC'):"$'\n'"$times"
}

# expect_modes NAME PACKAGE: the modes of a Debian package's files, as
# dpkg-deb lists them: 0755 for the directories and the program, 0644 for
# every other file.
expect_modes() {
  local listing wrong
  listing=$(dpkg-deb -c "$2") || { fail "$1: dpkg-deb cannot list it"; return; }
  wrong=$(awk '$1 ~ /^d/ { if ($1 != "drwxr-xr-x") print; next }
               $6 == "./usr/bin/kestrovan" { if ($1 != "-rwxr-xr-x") print; next }
               $1 != "-rw-r--r--"' <<< "$listing")
  [ -z "$wrong" ] || fail "$1: files of other modes:"$'\n'"$wrong"
}

expect_no_path "the programs" $(sed "s|^|$copy_b/|" <<< "$programs")
release_date=$(sed -n 's/^## [^ ]* - \([0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\)$/\1/p' "$source_dir/CHANGELOG.md" | head -n 1)
release_epoch=$(date -u -d "$release_date" +%s)
dated_epoch=1800000000
for file in $(grep -vx SHA256SUMS <<< "$files"); do
  unpack "$copy_b/dist/$file"
  expect_no_path "$file" "$unpacked"
  expect_sorted "$file" "$copy_b/dist/$file"
  expect_times "$file" "$release_epoch"
  case $file in
    *.deb) generator=DEB; expect_modes "$file" "$copy_b/dist/$file" ;;
    *.zip) generator=ZIP ;;
    *) continue ;;
  esac
  # SOURCE_DATE_EPOCH, set when cpack runs, wins.
  build=$(dirname "$(ls "$copy_a"/build-release/*/"$file")")
  (cd "$build" && SOURCE_DATE_EPOCH=$dated_epoch cpack -G "$generator" -B "$scratch/dated/$file") \
    > "$scratch/dated.log" 2>&1 || fail "cpack with SOURCE_DATE_EPOCH: $(cat "$scratch/dated.log")"
  unpack "$scratch/dated/$file/$file"
  expect_times "$file with SOURCE_DATE_EPOCH" "$dated_epoch"
done

# This build's archive is a release's when it is built as a release is.
[ "$3" != RelWithDebInfo ] || cmp -s "$archive" "$copy_a/dist/$(basename "$archive")" ||
  fail "$archive is not the release's $(basename "$archive")"

[ "$failures" -ne 0 ] || [ ${#left_out[@]} -eq 0 ] || skip "left out: ${left_out[*]}"
finish
