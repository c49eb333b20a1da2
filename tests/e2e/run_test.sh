# Whole deployment runs under a frozen clock: the output and the data file.
source "$(dirname "$0")/lib.sh"
need faketime

note=$(printf 'The Federation Claims this Sector        ' | od -An -v -tx1 | tr -d ' \n')
# No data file at noon: it is created, sector 551 gets 233 fighters in Toll.
cd "$(game_dir)"
run_at 12:00:00.00 X:1 M:500
expect_status 0
{ banner; cat <<'TEXT'; } > expected
Sector  551 Targetted for Fighter Toss
 233  Fighters invading sector  551 
Kestrovans engaging Toll Formation.

Done! 
TEXT
expect_output expected
[ -f TWDATA.DAT ] || fail "the data file is not created as TWDATA.DAT"
record=$((126 * 551 + 19026))
[ "$(stat -c %s TWDATA.DAT)" = $((record + 126)) ] || fail "length $(stat -c %s TWDATA.DAT)"
[ "$(hex_of TWDATA.DAT 0 "$record" | tr -d 0)" = "" ] || fail "bytes before the record are not zero"
expected_record=$(printf '%084d29%s%040de900%08d9800%012d0100%012d' 0 "$note" 0 0 0 0)
[ "$(hex_of TWDATA.DAT "$record" 126)" = "$expected_record" ] || fail "record: $(hex_of TWDATA.DAT "$record" 126)"

finish
