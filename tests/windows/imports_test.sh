# The DLLs that kestrovan.exe imports are all Windows's own, and each
# function that it takes from them one of tests/windows/imports.txt, all of
# them in Windows Vista, the lowest Windows that the texts name: the program
# starts on a Windows that has nothing else installed (a libwinpthread-1.dll
# or libstdc++-6.dll, say, would keep it from starting) and that has every
# function it needs.
#   bash tests/windows/imports_test.sh OBJDUMP KESTROVAN_EXE
set -euo pipefail
known=$(dirname "$0")/imports.txt
imports=$("$1" -p "$2" | awk '/DLL Name:/ { dll = tolower($3) } NF == 3 && $1 ~ /^[0-9a-f]+$/ && dll { print dll, $3 }')
[ -n "$imports" ] || { echo "FAIL: no imports read from $2"; exit 1; }
failures=0
for dll in $(cut -d' ' -f1 <<< "$imports" | sort -u); do
  case $dll in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll) ;;
    *) echo "FAIL: imports $dll, which Windows does not ship"; failures=$((failures + 1)) ;;
  esac
done
while read -r dll function; do
  grep -qxF "$dll $function" "$known" ||
    { echo "FAIL: imports $function from $dll: in which Windows did it come? (see $known)"; failures=$((failures + 1)); }
done <<< "$imports"
[ "$failures" -eq 0 ] || exit 1
echo "imports $(wc -l <<< "$imports") functions of $(echo $(cut -d' ' -f1 <<< "$imports" | sort -u)), all in Windows Vista"
