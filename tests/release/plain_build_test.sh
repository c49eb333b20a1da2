# The program built as a user builds it, in a scratch directory with every
# dependency of the tests hidden: the configure and the build need no more
# than a C++ compiler and CMake, and the program made deploys. Asked for the
# tests, the configure then stops with one line that names what is missing.
source "$(dirname "$0")/../e2e/lib.sh"
need cmake

source_dir=$(realpath "$(dirname "$0")/../..")
build=$scratch/build
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON)

if ! cmake -S "$source_dir" -B "$build" "${hidden[@]}" > "$scratch/log" 2>&1 ||
   ! cmake --build "$build" -j 2 >> "$scratch/log" 2>&1; then
  echo "FAIL: the plain build failed:"
  tail -n 30 "$scratch/log"
  exit 1
fi
[ ! -e "$build/tests" ] || fail "the plain build configured the tests"
[ ! -e "$build/kestrovan_render_run" ] || fail "the plain build made the picture tool without libvterm"

cd "$(game_dir)"
status=0
"$build/kestrovan" X:1 M:500 > out < /dev/null || status=$?
expect_status 0
grep -qxF "$(transcript noon | sed -n '$p')"$'\r' out || fail "no deployment: $(cat -A out)"
[ "$(ls | grep -ix twdata.dat)" = TWDATA.DAT ] || fail "no data file was made: $(ls)"

# Its Debian package with dpkg-shlibdeps out of the build's sight, as in a
# cross build: the dependency read from the program's symbol versions is the
# one that dpkg-shlibdeps names.
if command -v cpack > /dev/null && command -v dpkg-deb > /dev/null && command -v dpkg-shlibdeps > /dev/null; then
  cmake "$build" -DKESTROVAN_DPKG_SHLIBDEPS=OFF > "$scratch/log" 2>&1 &&
    (cd "$build" && cpack -G DEB -B "$scratch/package") >> "$scratch/log" 2>&1 || fail "cpack: $(cat "$scratch/log")"
  mkdir -p "$scratch/shlibdeps/debian" && touch "$scratch/shlibdeps/debian/control"
  expected=$(cd "$scratch/shlibdeps" && dpkg-shlibdeps -O "$build/kestrovan" 2> /dev/null | sed -n 's/^shlibs:Depends=//p')
  depends=$(dpkg-deb -f "$scratch"/package/kestrovan_*.deb Depends)
  [ "$depends" = "$expected" ] || fail "Depends: $depends, where dpkg-shlibdeps names $expected"
fi

# expect_refused "PACKAGE..." SETTING...: a configure that asks for the
# tests, with SETTING, fails with one line that names each PACKAGE (and what
# else this machine lacks).
expect_refused() {
  local packages=$1 line package
  shift
  if cmake -S "$source_dir" -B "$build" -DBUILD_TESTING=ON "$@" > "$scratch/log" 2>&1; then
    fail "the tests were configured without $packages"
    return
  fi
  line=$(grep -x '  The tests need the Debian packages\? .*' "$scratch/log" || true)
  for package in $packages; do
    [[ "$line " == *" $package "* ]] || fail "$package is not named:"$'\n'"$(cat "$scratch/log")"
  done
}
expect_refused "libgtest-dev pkg-config libvterm-dev" "${hidden[@]}"
# pkg-config present, but it finds no libvterm.
PKG_CONFIG_LIBDIR= PKG_CONFIG_PATH= expect_refused libvterm-dev \
  -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=OFF

finish
