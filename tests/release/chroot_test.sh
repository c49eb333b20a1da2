# The static program for this machine, taken out of its archive, runs with
# nothing beside it: entered with chroot (as root), its directory tree holds
# only the program (and, for one case, one zone file), no C library, no /etc,
# no /dev, no time zone database. Each run there is held against a run of the
# native build here at the same hundredth of a second, which seeds both: the
# same output, exit status and data file, byte for byte. Without
# /etc/localtime the time is UTC's; TZ is honoured, as a zone file's name and
# as a POSIX rule. libfaketime cannot reach into a static program, so the
# clock is the real one and the two runs are made again until one pair falls
# within one hundredth.
#   bash tests/release/chroot_test.sh NATIVE_KESTROVAN ARCHIVE
source "$(dirname "$0")/../e2e/lib.sh"
need tar chroot cmp
need_root "a run in a chroot jail"
archive=$(realpath "$2")
tar -xzf "$archive" -C "$scratch"
program=$(echo "$scratch"/kestrovan-*/kestrovan)
chroot=$(command -v chroot)
# No time zone but the one that each run is given.
unset TZ

# in_jail ZONE NATIVE_TZ JAIL_TZ: one deployment by each program, in a new
# game directory here and in a new jail that holds the program (and the zone
# file ZONE unless it is -), with TZ as given (- for none), both in one
# hundredth of a second; whatever differs is a failure.
in_jail() {
  local zone=$1 native_tz=$2 jail_tz=$3 jail here try start end native_status other_status
  for ((try = 1; try <= 500; try++)); do
    jail=$(mktemp -d "$scratch/jail.XXXXXX")
    chmod 755 "$jail"
    cp "$program" "$jail/kestrovan"
    if [ "$zone" != - ]; then
      mkdir -p "$jail/usr/share/zoneinfo/$(dirname "$zone")"
      cp "/usr/share/zoneinfo/$zone" "$jail/usr/share/zoneinfo/$zone"
    fi
    here=$(game_dir)
    native_status=0 other_status=0
    # The pair starts early in a hundredth.
    while ((${EPOCHREALTIME/[.,]/} % 10000 > 1000)); do :; done
    start=${EPOCHREALTIME/[.,]/}
    cd "$here"
    TZ=$native_tz "$kestrovan" X:1 M:500 > "$scratch/native.out" < /dev/null || native_status=$?
    if [ "$jail_tz" = - ]; then
      "$chroot" "$jail" /kestrovan X:1 M:500 > "$scratch/jail.out" < /dev/null || other_status=$?
    else
      TZ=$jail_tz "$chroot" "$jail" /kestrovan X:1 M:500 > "$scratch/jail.out" < /dev/null || other_status=$?
    fi
    end=${EPOCHREALTIME/[.,]/}
    cd "$scratch"
    ((start / 10000 != end / 10000)) || break
    rm -rf "$jail" "$here"
  done
  local case="TZ $jail_tz in the jail, $native_tz here"
  ((try <= 500)) || skip "$case: no pair of runs within one hundredth of a second in 500 tries"
  local data
  data=$(ls "$here")
  local expected="./$data ./kestrovan "
  [ "$zone" = - ] || expected+="./usr/share/zoneinfo/$zone "
  echo "$case: a pair within one hundredth at try $try"
  [ "$other_status" = 0 ] && [ "$native_status" = 0 ] ||
    fail "$case: exit status $other_status in the jail, $native_status here"
  grep -q '^Done! ' "$scratch/native.out" || fail "$case: no deployment here: $(cat -A "$scratch/native.out")"
  cmp -s "$scratch/native.out" "$scratch/jail.out" ||
    { fail "$case: the output differs:"; diff <(cat -A "$scratch/native.out") <(cat -A "$scratch/jail.out") || true; }
  [ "$data" = TWDATA.DAT ] || fail "$case: the native run made '$data'"
  cmp -s "$here/$data" "$jail/$data" || fail "$case: $data differs"
  local left
  left=$(cd "$jail" && find . -type f | sort | tr '\n' ' ')
  [ "$left" = "$expected" ] || fail "$case: the jail holds $left"
}

in_jail - UTC -
in_jail - JST-9 JST-9
if [ -e /usr/share/zoneinfo/America/New_York ]; then
  in_jail America/New_York America/New_York America/New_York
fi
finish
