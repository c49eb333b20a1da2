# The program under qemu-user against the native build of the same sources:
# the runs of tests/e2e/compared_runs.sh, and a clock that cannot be read.
#   bash tests/qemu/compared_runs_test.sh NATIVE_KESTROVAN KESTROVAN EMULATOR...
source "$(dirname "$0")/../e2e/lib.sh"
need_frozen_clock
need cmp "$3"
program=$(realpath "$2")
emulator=("${@:3}")

source "$(dirname "$0")/../e2e/compared_runs.sh"
native=$kestrovan
other=("${emulator[@]}" "$program")
machine=$3
compared_runs
# 10^17 seconds on, a time of day that the C library cannot show as a date.
both +1e17 : X:1 M:500
echo "$compared runs compared"

finish
