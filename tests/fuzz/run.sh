#!/usr/bin/env bash
# A short bounded fuzzing run of read_number and take_parameters.
#   tests/fuzz/run.sh [SECONDS]
# Builds the target with clang's libFuzzer and sanitizers into a temporary
# directory. Exit status 77 (skipped) when clang++ or its fuzzer runtime is
# missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-20}

compiler=${CLANGXX:-}
if [ -z "$compiler" ]; then
  for candidate in clang++ clang++-16 clang++-15 clang++-14; do
    if command -v "$candidate" > /dev/null; then compiler=$candidate; break; fi
  done
fi
[ -n "$compiler" ] || { echo "skipped: clang++ is missing"; exit 77; }

work=$(mktemp -d /tmp/kestrovan-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT

flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' > "$work/probe.cpp"
if ! "$compiler" "${flags[@]}" "$work/probe.cpp" -o "$work/probe" > /dev/null 2>&1; then
  echo "skipped: $compiler cannot build a libFuzzer target (is libclang-rt-dev installed?)"
  exit 77
fi

"$compiler" "${flags[@]}" -I "$root/src" \
  "$here/read_number_fuzz.cpp" "$root"/src/cmdline/*.cpp "$root"/src/errors/*.cpp -o "$work/read_number_fuzz"

# Seeds: the texts and command lines the rules are shown with.
mkdir "$work/corpus"
i=0
for seed in "X:1 M:500" "  x:2 m:1000  " "X:10M:99" "X:1 M:12 34" $'X:1\tM:50' "X:&H2 M:&HFF" \
            "1 E 3" "2.5E-1" "-2147483648&" "-32768%" "1E999%" "&HFFFF&" "&H-10" "&O17" "&18" \
            "1.79769313486231581E308" "2.47032822920623273E-324" "9007199254740993.001" ".5" "1.2.3"; do
  printf '%s' "$seed" > "$work/corpus/seed$((i += 1))"
done

# A failing input is shown in the log (libFuzzer prints its bytes) and kept
# as crash-* in the current directory.
status=0
"$work/read_number_fuzz" -max_total_time="$seconds" -runs=5000000 -max_len=300 -timeout=10 -error_exitcode=1 -timeout_exitcode=1 \
  -dict="$here/read_number.dict" -print_final_stats=1 -artifact_prefix=./ "$work/corpus" > "$work/log" 2>&1 ||
  status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/log"
  exit "$status"
fi
grep -E '^(Done|stat::)' "$work/log"
