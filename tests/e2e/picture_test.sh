# The picture of a run (scripts/screenshot): the renderer built beside the
# program draws a well-formed SVG that shows the banner and the end of the run.
source "$(dirname "$0")/lib.sh"
need faketime
renderer=$(dirname "$kestrovan")/kestrovan_render_run
[ -x "$renderer" ] || { echo "skipped: kestrovan_render_run is not built (no libvterm)"; exit 77; }
library=$(ls /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 2> /dev/null | head -n 1 || true)
[ -n "$library" ] || { echo "skipped: libfaketime.so.1 not found"; exit 77; }

"$renderer" "$kestrovan" "$library" "$scratch/run.svg" || fail "the renderer failed"
if command -v xmllint > /dev/null; then
  xmllint --noout "$scratch/run.svg" || fail "the SVG is not well-formed"
fi
for text in "$(banner | head -n 1)" "Done!"; do
  grep -qF ">$text<" "$scratch/run.svg" || fail "no text element holds \"$text\""
done
finish
