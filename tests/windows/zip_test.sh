# The ZIP that `cpack` makes in the Windows build: kestrovan.exe (stripped,
# and it runs), the README, the licence and the manual as plain text with
# CR LF line ends, all in one folder; the work files kept out of the build
# directory.
#   bash tests/windows/zip_test.sh KESTROVAN_EXE WINE_PREFIX
set -euo pipefail
program=$(realpath "$1")
build=$(dirname "$program")
source_dir=$(realpath "$(dirname "$0")/../..")
scratch=$(mktemp -d /tmp/kestrovan-zip.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
(cd "$build" && cpack -B "$scratch/packages") > "$scratch/cpack.log" 2>&1 || fail "cpack: $(cat "$scratch/cpack.log")"
folder=kestrovan-$version-windows-x86_64
zip=$scratch/packages/$folder.zip
[ -f "$zip" ] || { echo "FAIL: no $zip: $(ls "$scratch/packages")"; exit 1; }
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
held=$(cd "$scratch/unpacked" && find . -type f | sort | tr '\n' ' ')
expected="./$folder/LICENSE ./$folder/README.md ./$folder/kestrovan.exe ./$folder/kestrovan.txt "
[ "$held" = "$expected" ] || fail "the ZIP holds $held"
unpacked=$scratch/unpacked/$folder

cmp -s "$unpacked/README.md" "$source_dir/README.md" || fail "README.md is not the README"
cmp -s "$unpacked/LICENSE" "$source_dir/LICENSE" || fail "LICENSE is not the licence"

manual=$unpacked/kestrovan.txt
[ "$(grep -c $'\r$' "$manual")" = "$(wc -l < "$manual")" ] || fail "not every line of the manual ends with CR LF"
grep -q $'[\b\033]' "$manual" && fail "the manual holds backspaces or escape sequences"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "THE DATA FILE" OUTPUT "EXIT STATUS" EXAMPLES FILES COPYRIGHT; do
  grep -qx "$heading"$'\r' "$manual" || fail "the manual has no section $heading"
done

[ "$(stat -c %s "$unpacked/kestrovan.exe")" -lt "$(stat -c %s "$program")" ] || fail "kestrovan.exe is not stripped"
# The program from the ZIP refuses an empty command line.
status=0
(cd "$scratch" && sh "$source_dir/tests/windows/wine_run.sh" "$2" "$unpacked/kestrovan.exe" > out < /dev/null) ||
  status=$?
[ "$status" = 2 ] || fail "kestrovan.exe from the ZIP: exit status $status"
cmp -s "$scratch/out" <(printf 'Invalid command line parameters!\r\n') || fail "kestrovan.exe from the ZIP: $(cat -A "$scratch/out")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
