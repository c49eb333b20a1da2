# The picture of a run (scripts/screenshot): the renderer built beside the
# program draws a well-formed SVG that shows the banner and the end of the run.
source "$(dirname "$0")/lib.sh"
renderer=$(dirname "$kestrovan")/kestrovan_render_run
[ -x "$renderer" ] || { echo "skipped: kestrovan_render_run is not built (no libvterm)"; exit 77; }
need_frozen_clock
library=$faketime_library

"$renderer" "$kestrovan" "$library" "$scratch/run.svg" || fail "the renderer failed"
if command -v xmllint > /dev/null; then
  xmllint --noout "$scratch/run.svg" || fail "the SVG is not well-formed"
fi
for text in "$(banner | head -n 1)" "Done!"; do
  grep -qF ">$text<" "$scratch/run.svg" || fail "no text element holds \"$text\""
done
finish
