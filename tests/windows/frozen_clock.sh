# The frozen clock of the runs under Wine, sourced after lib.sh: what
# LD_PRELOAD is set to in $wine_clock_library. Wine's processes are of this
# machine and, where 32-bit Wine is installed, of i386 too (its loader starts
# every program, a 64-bit one as well): libfaketime for those of this machine,
# frozen_clock.cpp built for i386 ($KESTROVAN_I386_CLOCK) for the others,
# each found by ld.so under the name that it puts in place of $LIB for the
# process, so that neither kind is offered the other's library and prints
# that it refuses it. Without the i386 library, libfaketime alone.
# A command under Wine is given "${wine_clock[@]}" in front of wine_run.sh,
# after the FAKETIME of its time (frozen's, say), and takes its LD_PRELOAD.
need_frozen_clock
wine_clock_library=$faketime_library
# libfaketime lies in /usr/$LIB/faketime/.
native_lib=${faketime_library#/usr/}
native_lib=${native_lib%/faketime/*}
if [ -n "${KESTROVAN_I386_CLOCK:-}" ] && [ "$native_lib" != lib/i386-linux-gnu ]; then
  for lib in "$native_lib" lib/i386-linux-gnu; do mkdir -p "$scratch/clock/$lib"; done
  ln -s "$faketime_library" "$scratch/clock/$native_lib/frozen_clock.so"
  ln -s "$KESTROVAN_I386_CLOCK" "$scratch/clock/lib/i386-linux-gnu/frozen_clock.so"
  wine_clock_library="$scratch/clock/\$LIB/frozen_clock.so"
fi
wine_clock=(env LD_PRELOAD="$wine_clock_library")
