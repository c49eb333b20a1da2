# The ZIP that `cpack` makes in the Windows build: one folder, named by the
# machine of the program as README.txt names it, with kestrovan.exe
# (stripped, with its version resource, and it runs), README.txt,
# deploy.bat, LICENSE.txt and the manual as plain text, dated at the
# release, every text with CR LF line ends and at most 79 columns;
# deploy.bat run by Wine's cmd in scratch game folders, also as README.txt's
# task runs it, with a log. The work files are kept out of the build
# directory.
#   bash tests/windows/zip_test.sh KESTROVAN_EXE WINE_PREFIX OBJDUMP VERSION_INFO_EXE
set -euo pipefail
program=$(realpath "$1")
prefix=$2
objdump=$3
version_info=$(realpath "$4")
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
# The machine as the ZIP's name gives it, by the program's own format, as
# the table of machines pairs them.
format=$("$objdump" -f "$program" | sed -n 's/.*file format //p')
machine=$(awk -v format="$format" '$1 == "windows" && $6 == format { print $2 }' "$source_dir/cmake/machines.txt")
[ -n "$machine" ] || { echo "FAIL: kestrovan.exe is of the format '$format', of no Windows machine"; exit 1; }
folder=kestrovan-$version-windows-$machine
zip=$scratch/packages/$folder.zip
[ -f "$zip" ] || { echo "FAIL: no $zip: $(ls "$scratch/packages")"; exit 1; }
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
held=$(cd "$scratch/unpacked" && find . -type f | sort | tr '\n' ' ')
expected="./$folder/LICENSE.txt ./$folder/README.txt ./$folder/deploy.bat ./$folder/kestrovan.exe ./$folder/kestrovan.txt "
[ "$held" = "$expected" ] || fail "the ZIP holds $held"
unpacked=$scratch/unpacked/$folder

# Every line ends with CR LF, the last one too: no bare LF, no CR elsewhere.
# No line is wider than 79 columns, so that none wraps in an 80-column
# console.
for text in README.txt deploy.bat LICENSE.txt kestrovan.txt; do
  file=$unpacked/$text
  lines=$(tr -cd '\n' < "$file" | wc -c)
  returns=$(tr -cd '\r' < "$file" | wc -c)
  ends=$(grep -c $'\r$' "$file" || true)
  [ "$lines" -gt 0 ] && [ "$returns" = "$lines" ] && [ "$ends" = "$lines" ] && [ "$(tail -c 1 "$file")" = "" ] ||
    fail "$text: not every line ends with CR LF ($lines LF, $returns CR, $ends lines end with CR)"
  wide=$(LC_ALL=C awk '{ sub(/\r$/, "") } length > 79 { print FNR ": " length " columns" }' "$file")
  [ -z "$wide" ] || fail "$text has lines wider than 79 columns:"$'\n'"$wide"
done

crlf() { sed 's/$/\r/' "$1"; }
cmp -s "$unpacked/LICENSE.txt" <(crlf "$source_dir/LICENSE") || fail "LICENSE.txt is not the licence"
cmp -s "$unpacked/deploy.bat" <(crlf "$source_dir/packaging/windows/deploy.bat") || fail "deploy.bat is not the sample"
readme=$unpacked/README.txt
grep -qF "Unzipping $folder.zip makes the folder" "$readme" || fail "README.txt does not name the ZIP"
grep -qF "This one is windows-$machine." "$readme" || fail "README.txt does not say that it is the $machine ZIP"
named=$(grep -o 'kestrovan-[A-Za-z0-9._-]*' "$readme" | sed 's/\.zip$//; s/\.$//' | sort -u)
[ "$named" = "$folder" ] || fail "README.txt names the folders $(echo $named), not $folder"
# README.md's examples put the folder where README.txt's do.
grep -qF "The examples below take the folder as C:\\$folder and" "$readme" || fail "README.txt does not take C:\\$folder"
places=$(grep -oE '[A-Za-z]:\\[^ `]*kestrovan-[0-9.]+-windows-' "$source_dir/README.md" | sed 's/kestrovan-[^\\]*$//' | sort -u)
[ "$places" = 'C:\' ] || fail "README.md takes the folder as C:\\ and in: $(echo $places)"
grep -qE '@[A-Za-z_0-9]+@' "$readme" && fail "README.txt holds a name left unreplaced: $(grep -E '@[A-Za-z_0-9]+@' "$readme")"

manual=$unpacked/kestrovan.txt
LC_ALL=C grep -q $'[^\r -~]' "$manual" && fail "the manual holds other than printable ASCII: backspaces, escape sequences?"
# The page is dated at the release, the newest in CHANGELOG.md.
release_date=$(sed -n 's/^## [^ ]* - \([0-9-]*\)$/\1/p' "$source_dir/CHANGELOG.md" | head -n 1)
footer=$(grep -v $'^\r$' "$manual" | tail -n 1)
[[ "$footer" =~ ^kestrovan\ $version\ +$release_date\ +KESTROVAN\(1\)$'\r'$ ]] ||
  fail "the manual's last line is not that of version $version, $release_date: $footer"
# The sections of the page, whatever it holds.
while read -r heading; do
  grep -qxF "$heading"$'\r' "$manual" || fail "the manual has no section $heading"
done < <(sed -n 's/^\.SH *//p' "$source_dir/man/kestrovan.1" | tr -d '"')
# No word is broken at a line end: a hyphen there stands in the page.
while read -r word; do
  grep -qF -e "$word" -e "${word/-/\\-}" "$source_dir/man/kestrovan.1" || fail "the manual hyphenates $word"
done < <(awk '{ sub(/\r$/, "") }
              previous != "" && match($0, /^ *[A-Za-z]+/) { print previous "-" substr($0, RSTART, RLENGTH) }
              { previous = match($0, /[A-Za-z]+-$/) ? substr($0, RSTART, RLENGTH - 1) : "" }' "$manual" |
           sed 's/ //g')

[ "$(stat -c %s "$unpacked/kestrovan.exe")" -lt "$(stat -c %s "$program")" ] || fail "kestrovan.exe is not stripped"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
# The version resource, as Windows reads it for Explorer: the version of the
# release, the copyright line of the licence, a description of some words.
copyright=$(grep -m 1 '^Copyright ' "$source_dir/LICENSE")
numbers=$version.0
expected="FileVersion $numbers
ProductVersion $numbers
CompanyName=Kestrovan developers
FileDescription=...
FileVersion=$version
InternalName=kestrovan
LegalCopyright=$copyright
OriginalFilename=kestrovan.exe
ProductName=Kestrovan
ProductVersion=$version"
status=0
sh "$source_dir/tests/windows/wine_run.sh" "$prefix" "$version_info" "$(windows_path "$unpacked/kestrovan.exe")" \
  > "$scratch/version" 2>&1 < /dev/null || status=$?
shown=$(tr -d '\r' < "$scratch/version" | sed 's/^FileDescription=[A-Z].* .*/FileDescription=.../')
[ "$status" = 0 ] && [ "$shown" = "$expected" ] ||
  fail "the version resource (exit status $status):"$'\n'"$(cat "$scratch/version")"
# The program from the ZIP refuses an empty command line.
status=0
(cd "$scratch" && sh "$source_dir/tests/windows/wine_run.sh" "$prefix" "$unpacked/kestrovan.exe" > out < /dev/null) ||
  status=$?
[ "$status" = 2 ] || fail "kestrovan.exe from the ZIP: exit status $status"
cmp -s "$scratch/out" <(printf 'Invalid command line parameters!\r\n') || fail "kestrovan.exe from the ZIP: $(cat -A "$scratch/out")"

# deploy.bat as an operator sets it: its game folder and maximum changed, the
# program the one beside it. It runs in the game folder or not at all, says
# when it ran and how it ended, and ends with the program's exit status, or
# 3. Run "logged", it runs as README.txt's task runs it: cmd is given the
# task's action, which adds what deploy.bat shows and cmd's own errors to
# D:\TW2002\deploy.log (here $scratch/deploy.log).
action=$(sed -n 's|^  /c \(C:\\.*\\deploy\.bat >> D:\\TW2002\\deploy\.log 2>&1\)\r$|\1|p' "$readme")
[ "$action" = "C:\\$folder\\deploy.bat >> D:\\TW2002\\deploy.log 2>&1" ] ||
  fail "README.txt gives no task action that adds cmd's errors (2>&1) to its log: ${action:-none}"
# Its Register-ScheduledTask gives the task the same action.
grep -qxF "  \$folder = 'C:\\$folder'"$'\r' "$readme" &&
  grep -qxF '    -Argument "/c $folder\deploy.bat >> D:\TW2002\deploy.log 2>&1"'$'\r' "$readme" ||
  fail "README.txt's Register-ScheduledTask does not give the task the action /c $action"
deploy() {  # deploy GAME_FOLDER MAXIMUM [logged]: the status; the output (or log) in $scratch/deployed
  local setting command status=0
  setting=$(windows_path "$1")
  sed "s|^set \"GAME=.*\r\$|set \"GAME=${setting//\\/\\\\}\"\r|; s|^set \"MAXIMUM=.*\r\$|set \"MAXIMUM=${2//&/\\&}\"\r|" \
    "$unpacked/deploy.bat" > "$unpacked/test.bat"
  command=$(windows_path "$unpacked/test.bat")
  rm -f "$scratch/deploy.log"
  [ "${3:-}" != logged ] || command="$command >> $(windows_path "$scratch/deploy.log") 2>&1"
  (cd "$scratch" && timeout 120 sh "$source_dir/tests/windows/wine_run.sh" "$prefix" cmd /c \
    "$command" > deployed 2> /dev/null < /dev/null) || status=$?
  if [ "${3:-}" = logged ]; then
    cp "$scratch/deploy.log" "$scratch/deployed" 2> /dev/null || : > "$scratch/deployed"
  fi
  echo "$status"
}
mkdir "$scratch/empty" "$scratch/game"
: > "$scratch/game/TWDATA.DAT"
[ "$(deploy "$scratch/missing" M:500 logged)" = 3 ] || fail "deploy.bat, no game folder: exit status not 3"
[ -e "$scratch/missing" ] && fail "deploy.bat, no game folder: it was made"
# cmd's own error for the folder is in the log, beside deploy.bat's line.
grep -qF "cannot change to the game folder" "$scratch/deployed" && grep -qv '^deploy\.bat: ' "$scratch/deployed" ||
  fail "deploy.bat, no game folder: the log holds: $(cat -A "$scratch/deployed")"
[ "$(deploy "$scratch/empty" M:500)" = 3 ] || fail "deploy.bat, no TWDATA.DAT: exit status not 3"
grep -qF "no TWDATA.DAT in" "$scratch/deployed" || fail "deploy.bat, no TWDATA.DAT: $(cat "$scratch/deployed")"
[ -z "$(ls "$scratch/empty")" ] || fail "deploy.bat, no TWDATA.DAT: it made $(ls "$scratch/empty")"
# An & in the maximum reaches the program as it is: 500 in hexadecimal.
status=$(deploy "$scratch/game" 'M:&H1F4' logged)
[ "$status" = 0 ] || fail "deploy.bat, M:&H1F4: exit status $status: $(cat "$scratch/deployed")"
grep -qE $'^ [0-9]+  Fighters invading sector +[0-9]+ \r$' "$scratch/deployed" && grep -qxF $'Done! \r' "$scratch/deployed" &&
  grep -qE '^deploy\.bat: .*: "X:1" "M:&H1F4" in ' "$scratch/deployed" &&
  [ "$(tail -n 1 "$scratch/deployed")" = $'deploy.bat: exit status 0\r' ] ||
  fail "deploy.bat, M:&H1F4: $(cat -A "$scratch/deployed")"
[ -s "$scratch/game/TWDATA.DAT" ] || fail "deploy.bat, M:&H1F4: the data file was not written"
status=$(deploy "$scratch/game" M:1E999)
[ "$status" = 1 ] || fail "deploy.bat, a fatal error: exit status $status"
grep -q '^Overflow in module KESTROV  at address ' "$scratch/deployed" &&
  grep -qxF $'deploy.bat: exit status 1\r' "$scratch/deployed" || fail "deploy.bat, a fatal error: $(cat "$scratch/deployed")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
