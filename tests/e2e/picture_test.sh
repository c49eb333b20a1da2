# The picture of a run (scripts/screenshot): the renderer built beside the
# program draws a well-formed SVG that shows the banner and the end of the run.
source "$(dirname "$0")/lib.sh"
renderer=$(dirname "$kestrovan")/kestrovan_render_run
[ -x "$renderer" ] || { echo "FAIL: $renderer is not built"; exit 1; }
need_frozen_clock
need xmllint
library=$faketime_library

"$renderer" "$kestrovan" "$library" "$scratch/run.svg" || fail "the renderer failed"
xmllint --noout "$scratch/run.svg" || fail "the SVG is not well-formed"
# The first line and the last, whose blank at the end the picture leaves out.
for text in "$(banner | sed -n 1p)" "$(transcript noon | sed -n '$s/ *$//p')"; do
  grep -qF ">$text<" "$scratch/run.svg" || fail "no text element holds \"$text\""
done
finish
