#!/bin/sh
# wine_test_run.sh PREFIX PROGRAM.exe [ARG...]: runs a GoogleTest program
# under Wine (wine_run.sh): the emulator of the unit tests and of their
# discovery.
#
# A GoogleTest program writes before it runs any test, so a run that wrote
# nothing at all never reached one. Wine can end a process before its
# program starts (wine_run.sh says when, and avoids it where the system
# allows): with a failure that names no test, or with status 0, which would
# pass a test that never ran. Such a run is tried once more, with a note;
# when that one writes nothing either, it fails.
set -u
here=$(dirname "$0")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrovan-wine-test.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

for try in 1 2; do
  status=0
  sh "$here/wine_run.sh" "$@" > "$scratch/out" 2> "$scratch/err" || status=$?
  if [ -s "$scratch/out" ] || [ -s "$scratch/err" ]; then
    cat "$scratch/out"
    cat "$scratch/err" >&2
    exit "$status"
  fi
  echo "wine_test_run.sh: try $try of $(basename "$2") wrote nothing (exit status $status): Wine did not start it" >&2
done
exit 1
