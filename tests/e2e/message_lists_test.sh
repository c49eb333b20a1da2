# The messages that each program can give, against the lists of them that
# operators read: the manual page's DIAGNOSTICS and README.md's Messages
# (both programs), README.txt of the ZIP (Windows) and the README of the
# Linux archive (POSIX). Each list holds every message that its program can
# give and none that it cannot. What a program can give is read from the
# sources: the message of every error number that the platform-free code or
# that platform's layer names (n::NAME, error_number::NAME: the raises and
# the tables of the system's codes, with their default), by the message
# table. And the names that the developers' documents (README.md,
# docs/*.md) give: every test named there is one that the sources register,
# every file or folder of the source named there is in it, and the count of
# suites is that of scripts/test.
#   bash tests/e2e/message_lists_test.sh KESTROVAN
source "$(dirname "$0")/lib.sh"
source_dir=$(realpath "$(dirname "$0")/../..")

# NAME<TAB>MESSAGE for each row of the message table.
table=$(sed -n 's/^ *{n::\([a-z_]*\), "\([^"]*\)"},$/\1\t\2/p' "$source_dir/src/errors/message_table.cpp")
[ "$(wc -l <<< "$table")" -ge 20 ] || { fail "no message table in src/errors/message_table.cpp"; finish; }

# given PLATFORM: the messages that the program of PLATFORM (posix or
# windows) can give, one a line, sorted.
given() {
  { find "$source_dir/src" -name '*.[ch]pp' ! -path '*/src/platform/*/*' ! -name message_table.cpp \
      ! -name error_number.hpp
    find "$source_dir/src/platform/$1" -name '*.[ch]pp'
  } | xargs grep -ohE '\b(n|error_number)::[a-z_]+' | sed 's/.*:://' | LC_ALL=C sort -u |
    awk -F '\t' 'NR == FNR { message[$1] = $2; next } $0 in message { print message[$0] }' <(echo "$table") - |
    LC_ALL=C sort
}
posix=$(given posix)
windows=$(given windows)
both=$(printf '%s\n%s\n' "$posix" "$windows" | LC_ALL=C sort -u)
# Sanity: each platform gives the messages of its own system tables.
grep -qx 'Device I/O error' <<< "$posix" && grep -qx 'Disk-media error' <<< "$windows" ||
  { fail "the messages were not found in the sources:"$'\n'"$posix"$'\n--\n'"$windows"; finish; }

# The entries of each list, one message a line (an entry may name several,
# parted by commas).
manual_list() {  # the .B tag of each .TP entry in DIAGNOSTICS
  awk '/^\.SH / { in_section = ($0 == ".SH DIAGNOSTICS") } in_section && previous == ".TP" && sub(/^\.B /, "") {
         gsub(/"/, ""); print } { previous = $0 }' "$1"
}
markdown_list() {  # the first cell of each row of the table under "## Messages"
  awk -F '|' '/^## / { in_section = ($0 == "## Messages") } in_section && /^\| / && $2 !~ /^ *(Message|-+) *$/ {
         sub(/ \(.*/, "", $2); sub(/^ +/, "", $2); sub(/ +$/, "", $2); print $2 }' "$1"
}
text_list() {  # the head of each entry, indented by two, in "3. How it ends"
  awk '{ sub(/\r$/, "") } /^-+$/ { in_section = (previous == "3. How it ends") }
       in_section && /^  [^ ]/ { sub(/^  /, ""); sub(/  .*/, ""); sub(/,$/, ""); print } { previous = $0 }' "$1"
}

# check_list WHAT EXPECTED: the list on standard input against EXPECTED; a
# line of the list that is no message at all (an exit status) is left out.
check_list() {
  local listed missing extra
  listed=$(sed 's/, /\n/g' | LC_ALL=C sort -u)
  missing=$(LC_ALL=C comm -23 <(echo "$2") <(echo "$listed"))
  extra=$(LC_ALL=C comm -13 <(echo "$2") <(echo "$listed") | grep -xFf <(cut -f2 <<< "$table") || true)
  [ -z "$missing" ] || fail "$1 does not list:"$'\n'"$missing"
  [ -z "$extra" ] || fail "$1 lists what its program cannot give:"$'\n'"$extra"
}

check_list "the manual page's DIAGNOSTICS" "$both" < <(manual_list "$source_dir/man/kestrovan.1")
check_list "README.md's Messages" "$both" < <(markdown_list "$source_dir/README.md")
check_list "README.txt, the ZIP's" "$windows" < <(text_list "$source_dir/packaging/windows/README.txt")
check_list "the README of the Linux archive" "$posix" < <(text_list "$source_dir/packaging/linux/README")

documents=("$source_dir/README.md" "$source_dir"/docs/*.md)
# The tests that the sources register, one name a line: e2e.NAME for each
# tests/e2e/NAME.sh that the glob of tests/CMakeLists.txt takes, and the NAME
# of every other add_test, a ${VARIABLE} in it taken through the values of
# the foreach of its file.
registered=$( {
  for script in "$source_dir"/tests/e2e/*_test.sh; do echo "e2e.$(basename "$script" .sh)"; done
  find "$source_dir/tests" "$source_dir/cmake" \( -name CMakeLists.txt -o -name '*.cmake' \) -print0 |
    xargs -0 awk 'FNR == 1 { delete values }
      match($0, /foreach\([a-z_]+( [a-z_]+)+\)/) {
        n = split(substr($0, RSTART + 8, RLENGTH - 9), word, " ")
        values[word[1]] = ""
        for (i = 2; i <= n; i++) values[word[1]] = values[word[1]] " " word[i] }
      match($0, /add_test\(NAME [^ ]+/) {
        name = substr($0, RSTART + 14, RLENGTH - 14)
        if (!match(name, /\$\{[a-z_]+\}/)) { print name; next }
        variable = substr(name, RSTART + 2, RLENGTH - 3)
        n = split(values[variable], value, " ")
        for (i = 1; i <= n; i++) { taken = name; sub(/\$\{[a-z_]+\}/, value[i], taken); print taken } }'
} | LC_ALL=C sort -u)
grep -qx 'release.reproducible' <<< "$registered" && grep -qx 'windows.console.kestrovan' <<< "$registered" ||
  fail "the registered tests were not found in the sources:"$'\n'"$registered"
for document in "${documents[@]}"; do
  name=${document#"$source_dir/"}
  # `e2e.NAME`, `release.NAME`, ...: a test, unless it is a file's name.
  named=$(grep -ohE '`(e2e|release|windows|qemu|fuzz)\.[a-z_.]+`' "$document" | tr -d '`' |
          grep -vE '\.(md|cmake|sh|txt|cpp|hpp|c)$' | LC_ALL=C sort -u || true)
  unknown=$(LC_ALL=C comm -23 <(echo "$named") <(echo "$registered") | sed '/^$/d')
  [ -z "$unknown" ] || fail "$name names tests that the sources do not register:"$'\n'"$unknown"
  # `FOLDER/...` of the source, and the links: ARCH, MACHINE, NAME,
  # PROCESSOR, VERSION and * stand for any part of a name, and a program may
  # be named without the extension of its source (tools/render_run).
  paths=$( { grep -ohE '`(src|tests|cmake|scripts|packaging|bench|tools|docs|man)/[^` ]*`' "$document" | tr -d '`'
             grep -ohE '\]\([^)#:]+' "$document" | sed 's/^](//; s|^|'"$(dirname "$name")"'/|; s|^\./||'
           } | LC_ALL=C sort -u || true)
  while read -r path; do
    [ -n "$path" ] || continue
    pattern=$(sed -E 's/ARCH|MACHINE|NAME|PROCESSOR|VERSION/*/g' <<< "${path%/}")
    compgen -G "$source_dir/$pattern" > /dev/null || compgen -G "$source_dir/$pattern.*" > /dev/null ||
      fail "$name names $path, which is not in the source"
  done <<< "$paths"
done
# The suites of scripts/test: three of this machine's programs, and one for
# each other machine of the table (this one being among its Linux machines).
machines=$(grep -vc '^#' "$source_dir/cmake/machines.txt")
counts=(zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen)
suites=${counts[$((3 + machines - 1))]}
for document in "$source_dir/README.md" "$source_dir/docs/testing.md"; do
  said=$(grep -ohE '\b(runs|in) [a-z]+ suites\b' "$document" | awk '{ print $2 }' | sort -u)
  [ -n "$said" ] || fail "${document#"$source_dir/"} does not say how many suites scripts/test runs"
  for count in $said; do
    [ "$count" = "$suites" ] || fail "${document#"$source_dir/"} says $count suites, where scripts/test runs $suites"
  done
done
finish
