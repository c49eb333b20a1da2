# What `cmake --install` puts down, the Debian package that `cpack -G DEB`
# makes, what lintian says of it, and one deployment by the program taken out
# of that package.
#   bash tests/release/package_test.sh KESTROVAN [ARCHITECTURE EMULATOR...]
# For a cross build, ARCHITECTURE is the target's and the program runs under
# EMULATOR.
source "$(dirname "$0")/../e2e/lib.sh"
emulator=("${@:3}")
need cmake cpack dpkg dpkg-deb dpkg-query dpkg-parsechangelog gzip groff man file readelf lintian

build=$(dirname "$kestrovan")
source_dir=$(realpath "$(dirname "$0")/../..")
source_page=$source_dir/man/kestrovan.1
[ -f "$build/CPackConfig.cmake" ] || { echo "FAIL: $build holds no CPackConfig.cmake"; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
architecture=${2:-$(dpkg --print-architecture)}
# The page as the build makes it: the source's, its .TH line naming the
# version and the release date, the newest in CHANGELOG.md.
release_date=$(sed -n 's/^## [^ ]* - \([0-9-]*\)$/\1/p' "$source_dir/CHANGELOG.md" | head -n 1)
built_page=$scratch/kestrovan.1
sed "1s/.*/.TH KESTROVAN 1 $release_date \"kestrovan $version\" \"User Commands\"/" "$source_page" > "$built_page"

# check_page FILE: the manual page renders without a warning.
check_page() {
  local warnings page
  warnings=$(zcat -f "$1" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $1: $warnings"
  page=$(MANWIDTH=80 man -l "$1" 2> /dev/null) || fail "man -l $1 fails"
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "THE DATA FILE" OUTPUT "EXIT STATUS" ENVIRONMENT FILES DIAGNOSTICS EXAMPLES COPYRIGHT "SEE ALSO"; do
    grep -qx "$heading" <<< "$page" || fail "the manual page has no section $heading"
  done
}

# cmake --install: the program and the plain manual page, nothing else. Under
# umask 077 too, every directory that it makes has mode 0755, and the files
# have their usual modes.
prefix=$scratch/prefix
(umask 077 && cmake --install "$build" --prefix "$prefix") > "$scratch/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$scratch/install.log")"
modes=$(cd "$prefix" && find . -printf '%m %p\n' | sort -k 2 | tr '\n' ' ')
[ "$modes" = "755 . 755 ./bin 755 ./bin/kestrovan 755 ./share 755 ./share/man 755 ./share/man/man1 644 ./share/man/man1/kestrovan.1 " ] ||
  fail "installed under umask 077 with the modes: $modes"
installed=$(cd "$prefix" && find . -type f -o -type l | sort | tr '\n' ' ')
[ "$installed" = "./bin/kestrovan ./share/man/man1/kestrovan.1 " ] || fail "installed: $installed"
[ -x "$prefix/bin/kestrovan" ] && cmp -s "$prefix/bin/kestrovan" "$kestrovan" || fail "bin/kestrovan is not the program"
cmp -s "$prefix/share/man/man1/kestrovan.1" "$built_page" ||
  fail "share/man/man1/kestrovan.1 is not the manual page of version $version, dated $release_date:" \
       "$(head -n 1 "$prefix/share/man/man1/kestrovan.1")"
check_page "$prefix/share/man/man1/kestrovan.1"

# cpack -G DEB, its work files and the package kept out of the build
# directory, so that tests running beside this one see it unchanged.
packages=$scratch/packages
(cd "$build" && cpack -G DEB -B "$packages") > "$scratch/cpack.log" 2>&1 || fail "cpack: $(cat "$scratch/cpack.log")"
deb=$packages/kestrovan_${version}_${architecture}.deb
[ -f "$deb" ] || { fail "no $deb: $(ls "$packages")"; finish; }

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestrovan ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture: $(field Architecture)"
[[ "$(field Maintainer)" =~ ^Kestrovan\ developers\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
[[ "$depends" =~ (^|, )libc6( |,|$) ]] || fail "Depends names no libc6: $depends"
# Every dependency is met by what this machine has installed: for a cross
# build, by the target's libraries that its runs under the emulator use
# (libc6-ARCH-cross for libc6).
IFS=, read -ra dependencies <<< "$depends"
for dependency in "${dependencies[@]}"; do
  if [[ "$dependency" =~ ^\ *([a-z0-9.+-]+)(\ \((>=|>>|=|<=|<<)\ ([^\)]+)\))?\ *$ ]]; then
    name=${BASH_REMATCH[1]} relation=${BASH_REMATCH[3]} wanted=${BASH_REMATCH[4]}
    [ ${#emulator[@]} = 0 ] || name=$name-$architecture-cross
    have=$(dpkg-query -W -f '${Version}' "$name" 2> /dev/null) || { fail "$name is not installed"; continue; }
    case $relation in '>=') relation=ge ;; '>>') relation=gt ;; '=') relation=eq ;; '<=') relation=le ;; '<<') relation=lt ;; esac
    [ -z "$relation" ] || dpkg --compare-versions "$have" "$relation" "$wanted" || fail "$name $have does not meet $dependency"
  else
    fail "dependency not understood: $dependency"
  fi
done

# The contents: the program, executable by all, the copyright, the changelog
# and the manual page, the last two compressed.
contents=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $1, $2, $6}' <<< "$contents")
expected_files="-rwxr-xr-x root/root ./usr/bin/kestrovan
-rw-r--r-- root/root ./usr/share/doc/kestrovan/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/kestrovan/copyright
-rw-r--r-- root/root ./usr/share/man/man1/kestrovan.1.gz"
[ "$files" = "$expected_files" ] || fail "package contents:"$'\n'"$contents"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/kestrovan
zcat "$root/usr/share/man/man1/kestrovan.1.gz" | cmp -s - "$built_page" || fail "the packaged page is not the manual page"
check_page "$root/usr/share/man/man1/kestrovan.1.gz"
file -b "$program" | grep -q ', stripped' || fail "the packaged program is not stripped: $(file -b "$program")"
elf_kind() { readelf -h "$1" | grep -E '^ *(Class|Data|Machine):'; }
[ "$(elf_kind "$program")" = "$(elf_kind "$kestrovan")" ] || fail "the packaged program is for another machine: $(elf_kind "$program")"
# The stack protector, which lintian does not look for (it does PIE and RELRO).
[[ "$(readelf -W --dyn-syms "$program")" == *" __stack_chk_fail@"* ]] || fail "the packaged program has no stack protector"
# Compressed reproducibly: no name, no time stamp, the best compression.
for compressed in usr/share/man/man1/kestrovan.1.gz usr/share/doc/kestrovan/changelog.gz; do
  [ "$(hex_of "$root/$compressed" 3 6)" = 000000000002 ] || fail "$compressed: gzip header $(hex_of "$root/$compressed" 0 10)"
done
changelog_version=$(zcat "$root/usr/share/doc/kestrovan/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1)
[ "$changelog_version" = "$version" ] || fail "the changelog's latest version: $changelog_version"
# Each release of CHANGELOG.md is an entry of the changelog, in the same
# order, with its version and its day (lintian checks the weekday).
releases=$(sed -n 's/^## \([^ ]*\) - \([0-9-]*\)$/\1 \2/p' "$source_dir/CHANGELOG.md" |
           while read -r release day; do echo "$release $(date -u -d "$day" +%s)"; done)
entries=$(zcat "$root/usr/share/doc/kestrovan/changelog.gz" | dpkg-parsechangelog -l - --all --format rfc822 |
          awk '$1 == "Version:" { version = $2 } $1 == "Timestamp:" { print version, $2 }')
[ "$entries" = "$releases" ] || fail "the changelog's entries:"$'\n'"$entries"$'\n'"CHANGELOG.md's releases:"$'\n'"$releases"
# Every licence kept with test data is named in the copyright.
copyright=$root/usr/share/doc/kestrovan/copyright
for licence in "$source_dir"/tests/data/*/LICENSE; do
  data=${licence#"$source_dir/"}
  grep -qx "Files: ${data%/LICENSE}/\*" "$copyright" || fail "the copyright does not name ${data%/LICENSE}"
done

# lintian, Debian's own checker: no error, no warning, and no note but these,
# each for its reason.
allowed_notes=(
  # The sector line reads "Targetted" as the program has always written it,
  # and the manual page shows that line.
  "spelling-error-in-binary Targetted "
  "typo-in-manual-page Targetted "
  # Calls into the C library are bound lazily: binding them all at load time
  # would cost one run about 25,000 instructions, 1.35 times the floor's where
  # the goal is 1.25 (docs/measuring.md).
  "hardening-no-bindnow "
  # The program is built with _FORTIFY_SOURCE=2, but makes no call whose size
  # is left to check at run time; the plain sprintf is the demangler's, in the
  # C++ runtime that is linked in.
  "hardening-no-fortify-functions "
  # CPack's strip keeps the compiler's version note, 39 bytes never loaded.
  "binary-has-unneeded-section .comment "
)
lintian --display-info --fail-on none "$deb" > "$scratch/lintian.out" 2> "$scratch/lintian.err" ||
  fail "lintian: $(cat "$scratch/lintian.err")"
while read -r level package tag; do
  case $level in
    E: | W:) fail "lintian: $level $package $tag" ;;
    I:)
      allowed=false
      for note in "${allowed_notes[@]}"; do
        [[ "$tag " == "$note"* ]] && allowed=true
      done
      $allowed || fail "lintian: $level $package $tag"
      ;;
  esac
done < "$scratch/lintian.out"

# One deployment by the packaged program in a fresh game directory.
cd "$(game_dir)"
status=0
"${emulator[@]}" "$program" X:1 M:500 > out < /dev/null || status=$?
expect_status 0
sector=$(sed -n 's/^Sector *\([0-9]*\) Targetted for Fighter Toss\r$/\1/p' out)
count=$(sed -n 's/^ \([0-9]*\)  Fighters invading sector  *\([0-9]*\) \r$/\1/p' out)
data=$(ls | grep -ix twdata.dat || true)
if [ -z "$sector" ] || [ -z "$count" ] || [ -z "$data" ]; then
  fail "no deployment:"$'\n'"$(cat -A out)"
else
  record=$(offset_of "$sector")
  note=29$(printf 'The Federation Claims this Sector        ' | od -An -v -tx1 | tr -d ' \n')
  [ "$(hex_of "$data" $((record + note_length_at)) 42)" = "$note" ] ||
    fail "sector note: $(hex_of "$data" $((record + note_length_at)) 42)"
  [ "$(hex_of "$data" $((record + count_at)) 2)" = "$(printf '%02x%02x' $((count & 255)) $((count >> 8)))" ] ||
    fail "fighter count: $(hex_of "$data" $((record + count_at)) 2), shown $count"
  [ "$(hex_of "$data" $((record + owner_at)) 2)" = 9800 ] || fail "fighter owner: $(hex_of "$data" $((record + owner_at)) 2)"
  [ "$(hex_of "$data" $((record + mode_at)) 2)" = 0100 ] || fail "fighter mode: $(hex_of "$data" $((record + mode_at)) 2)"
  [ "$count" -lt 500 ] || fail "$count fighters from a maximum of 500"
fi

# The command line stays the one the program has always read: --help and
# --version are refused like any other line without "M:".
for option in --help --version; do
  cd "$(game_dir)"
  status=0
  "${emulator[@]}" "$program" "$option" > out < /dev/null || status=$?
  expect_status 2
  transcript refusal | sed 's/$/\r/' | cmp -s - out || fail "$option shows: $(cat -A out)"
  [ -z "$(ls | grep -ix twdata.dat)" ] || fail "$option touches the data file"
done

finish
