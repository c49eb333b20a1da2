# The command line as the arguments make it: refusals and the length limit.
source "$(dirname "$0")/lib.sh"
need_frozen_clock

expect_refused() {
  cd "$(game_dir)"
  run_at 12:00:00.00 "$@"
  expect_status 2
  expect_transcript refusal
  [ -z "$(ls)" ] || [ "$(ls)" = out ] || fail "the game directory was touched: $(ls)"
}

expect_refused
expect_refused X:1
expect_refused "X:1 M" 5

# The arguments joined by single spaces make 126 characters (3 + 1 + 116 + 1 + 5): accepted.
pad=$(printf '%116s' '')
cd "$(game_dir)"
run_at 12:00:00.00 X:1 "$pad" M:500
expect_status 0
grep -qF "$(transcript noon own | sed -n 2p)" out || fail "126 characters: $(cat -A out)"

# 127 characters, which a cut at 126 would have read as "M:50": refused.
expect_refused X:1 "$pad " M:500

finish
