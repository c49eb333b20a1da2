# The DLLs that kestrovan.exe imports are all Windows's own: the program
# starts on a Windows that has nothing else installed (a libwinpthread-1.dll
# or libstdc++-6.dll, say, would keep it from starting).
#   bash tests/windows/imports_test.sh OBJDUMP KESTROVAN_EXE
set -euo pipefail
imports=$("$1" -p "$2" | sed -n 's/^\s*DLL Name: //p')
[ -n "$imports" ] || { echo "FAIL: no imports read from $2"; exit 1; }
failures=0
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll) ;;
    *) echo "FAIL: imports $dll, which Windows does not ship"; failures=$((failures + 1)) ;;
  esac
done
[ "$failures" -eq 0 ] || exit 1
echo "imports only $(echo $imports)"
