# Reproducible builds: the source, copied into two directories of different
# depth, is built in each by the README's commands, with SOURCE_DATE_EPOCH
# unset, seconds apart (the second copy is made after the first is built),
# and with another umask (077: nothing for the group and others), time zone
# and locale. Each program and package must be the same, byte for byte, and
# hold no path of either copy; in a Debian package every directory and the
# program have mode 0755, every other file 0644. The files in
# the packages have the date of the newest release in CHANGELOG.md, or
# SOURCE_DATE_EPOCH when it is set.
test_limit=870  # within ctest's 900
source "$(dirname "$0")/../e2e/lib.sh"
need cmake cpack tar gzip zgrep date dpkg-deb

source_dir=$(realpath "$(dirname "$0")/../..")

# The builds, one a line: the build directory, the toolchain file (- for the
# native compiler), the tools that it needs (its compiler first), the program,
# and the cpack generator of its package. A build that lacks a tool is left
# out, and the test then shows as skipped (once the others passed).
builds="\
build          -                             c++                                 kestrovan      DEB
build-windows  cmake/mingw-w64-x86_64.cmake  x86_64-w64-mingw32-g++-posix,groff  kestrovan.exe  ZIP
build-i386     cmake/debian-i386.cmake       i686-linux-gnu-g++                  kestrovan      DEB
build-armhf    cmake/debian-armhf.cmake      arm-linux-gnueabihf-g++             kestrovan      DEB
build-arm64    cmake/debian-arm64.cmake      aarch64-linux-gnu-g++               kestrovan      DEB
build-s390x    cmake/debian-s390x.cmake      s390x-linux-gnu-g++                 kestrovan      DEB"

selected=()
missing=()
while read -r build toolchain tools program generator; do
  for tool in ${tools//,/ }; do
    command -v "$tool" > /dev/null || { missing+=("$build ($tool is missing)"); continue 2; }
  done
  selected+=("$build $toolchain $program $generator")
done <<< "$builds"
[ ${#selected[@]} -gt 0 ] || skip "no build has its tools: ${missing[*]}"
# The builds of a copy run side by side, eight compilers at a time in all.
jobs=$((8 / ${#selected[@]} > 2 ? 8 / ${#selected[@]} : 2))

# copy_source DIR: the files of the source in DIR as a fresh checkout has
# them: those that git tracks or would track, as they are in the working tree
# (where the source is no git checkout, all but the build directories), dated
# now, with modes by the umask.
copy_source() {
  mkdir -p "$1"
  if git -C "$source_dir" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
       tar -c --null -T - --ignore-failed-read --mode=a+rw -f -)
  else
    tar -C "$source_dir" -c --exclude=./.git --exclude='./build*' --mode=a+rw -f - .
  fi | tar -x -C "$1" --no-same-permissions --touch -f -
}

# build_copy DIR UMASK ZONE LOCALE: a copy of the source in DIR, made and
# built with that umask, time zone and locale, the builds side by side; the
# log of each in DIR.BUILD.log.
build_copy() {
  local dir=$1 umask=$2 entry build toolchain program generator
  (umask "$umask" && copy_source "$dir")
  for entry in "${selected[@]}"; do
    read -r build toolchain program generator <<< "$entry"
    [ "$toolchain" = - ] && toolchain="" || toolchain="--toolchain $toolchain"
    (cd "$dir" && env -u SOURCE_DATE_EPOCH TZ="$3" LC_ALL="$4" bash -c "umask $umask &&
       cmake -S . -B $build $toolchain && cmake --build $build -j $jobs && cd $build && cpack -G $generator") \
      > "$dir.$build.log" 2>&1 &
  done
  wait
}

# show_difference FILE1 FILE2: the first difference of the two, by diffoscope
# when it is installed, else the bytes around it.
show_difference() {
  if command -v diffoscope > /dev/null; then
    timeout 300 diffoscope --no-progress --text - "$1" "$2" 2>&1 | head -n 60 || true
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

# unpack PACKAGE: the package unpacked into the new directory $unpacked, and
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

# expect_no_path NAME FILE...: none of the files (a package's unpacked too)
# holds a path of either copy, those of their build directories among them.
expect_no_path() {
  local name=$1 held
  shift
  held=$( (grep -r -l -a -F -e "$copy_a" -e "$copy_b" "$@"
           find "$@" -name '*.gz' ! -name '*.tar.gz' -exec zgrep -l -a -F -e "$copy_a" -e "$copy_b" {} +) |
         sed "s|^$scratch/unpacked\.[^/]*/||" | tr '\n' ' ' || true)
  [ -z "$held" ] || fail "$name holds the path of its build, in: $held"
}

# expect_sorted NAME PACKAGE: the files of the package (its data.tar.*, in
# a .deb, unpacked in $unpacked) come in the order of their names, not in the
# order in which a file system happened to list them.
expect_sorted() {
  local archive listing
  archive=$(find "$unpacked" -maxdepth 1 -type f -name 'data.tar*')
  listing=$(cmake -E tar tf "${archive:-$2}")
  [ "$listing" = "$(LC_ALL=C sort <<< "$listing")" ] ||
    fail "$1: $(basename "${archive:-$2}") is not in the order of the names:"$'\n'"$listing"
}

# expect_times NAME EPOCH: every file in the package unpacked in $unpacked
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

copy_a=$scratch/a
copy_b=$scratch/copy/of/the/source/deeper
zone_b=Asia/Tokyo
# Without the time zone database, the same zone in a POSIX TZ.
[ -e "/usr/share/zoneinfo/$zone_b" ] || zone_b=JST-9
build_copy "$copy_a" 022 UTC C.UTF-8
build_copy "$copy_b" 077 "$zone_b" C

release_date=$(sed -n 's/^## [^ ]* - \([0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\)$/\1/p' "$source_dir/CHANGELOG.md" | head -n 1)
release_epoch=$(date -u -d "$release_date" +%s)
dated_epoch=1800000000
for entry in "${selected[@]}"; do
  read -r build toolchain program generator <<< "$entry"
  built=true
  for copy in "$copy_a" "$copy_b"; do
    if ! compgen -G "$copy/$build/*.${generator,,}" > /dev/null || [ ! -f "$copy/$build/$program" ]; then
      fail "$build in $copy was not built:"$'\n'"$(tail -n 30 "$copy.$build.log")"
      built=false
    fi
  done
  $built || continue
  packages=$(cd "$copy_a/$build" && echo *."${generator,,}")
  [ "$packages" = "$(cd "$copy_b/$build" && echo *."${generator,,}")" ] ||
    fail "$build: packages of other names: $packages; $(cd "$copy_b/$build" && echo *."${generator,,}")"

  for file in $program $packages; do
    cmp -s "$copy_a/$build/$file" "$copy_b/$build/$file" ||
      fail "$build/$file differs:"$'\n'"$(show_difference "$copy_a/$build/$file" "$copy_b/$build/$file")"
  done
  expect_no_path "$build/$program" "$copy_b/$build/$program"
  for package in $packages; do
    unpack "$copy_b/$build/$package"
    expect_no_path "$build/$package" "$unpacked"
    expect_sorted "$build/$package" "$copy_b/$build/$package"
    expect_times "$build/$package" "$release_epoch"
    [ "$generator" != DEB ] || expect_modes "$build/$package" "$copy_b/$build/$package"
  done

  # SOURCE_DATE_EPOCH, set when cpack runs, wins.
  (cd "$copy_a/$build" && SOURCE_DATE_EPOCH=$dated_epoch cpack -G "$generator" -B "$scratch/dated/$build") \
    > "$scratch/dated.log" 2>&1 || fail "cpack with SOURCE_DATE_EPOCH: $(cat "$scratch/dated.log")"
  for package in $packages; do
    unpack "$scratch/dated/$build/$package"
    expect_times "$build/$package with SOURCE_DATE_EPOCH" "$dated_epoch"
  done
done

[ "$failures" -ne 0 ] || [ ${#missing[@]} -eq 0 ] || skip "left out: ${missing[*]}"
finish
