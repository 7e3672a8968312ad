#!/usr/bin/env bash
# Cross-builds the Windows program (rororido.exe) with mingw-w64, and tests
# it under Wine: the unit suites that need no POSIX host, then the .exe and
# the Linux build run on the same BBS folders, compared byte for byte, then
# the .exe on a console in a tmux pane (/C and --preview).
#
# Everything lives in build-windows/: GoogleTest cross-built from the
# system's source (/usr/src/googletest), the project built with
# cmake/mingw-w64-x86_64.cmake, and the Wine prefix the runs use
# (build-windows/wine, made on first use by cmake/wine_run.sh). The Linux
# build that the .exe is compared with is build-windows/linux. Its
# wineserver is ended at the end. Exit status 0 when all passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/needs.sh"
need_build
need_windows
install_needed
jobs=$(( $(nproc 2>/dev/null || echo 2) < 8 ? $(nproc 2>/dev/null || echo 2) : 8 ))
work=$root/build-windows
toolchain=$root/cmake/mingw-w64-x86_64.cmake
prefix=$work/build/wine
started=$SECONDS
mkdir -p "$work"

# Ends the prefix's wineserver, and with it every Windows process of the
# prefix: `wine` hands each program to a process of its own. It is waited
# for, so that the next run does not meet a server on its way out.
end_wine() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
}
trap end_wine EXIT

quiet() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "windows_test: failed: $*" >&2
    exit 1
  fi
}

# GoogleTest, once per source version.
gtest=$work/googletest
if [[ ! -f $gtest/installed ]]; then
  rm -rf "$gtest"
  quiet "$work/googletest.log" cmake -S /usr/src/googletest -B "$gtest/build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$gtest/install"
  quiet "$work/googletest.log" cmake --build "$gtest/build" -j"$jobs" --target install
  touch "$gtest/installed"
fi
echo "windows_test: GoogleTest ready ($((SECONDS - started)) s)"

quiet "$work/configure.log" cmake -S "$root" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRORORIDO_WERROR=ON -DBUILD_TESTING=ON \
  -DGTest_DIR="$gtest/install/lib/cmake/GTest"
quiet "$work/build.log" cmake --build "$work/build" -j"$jobs"
echo "windows_test: rororido.exe and the suites built ($((SECONDS - started)) s)"
ctest --test-dir "$work/build" -j"$jobs" --output-on-failure
echo "windows_test: the unit suites passed under Wine ($((SECONDS - started)) s)"

quiet "$work/linux.log" cmake -S "$root" -B "$work/linux" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
quiet "$work/linux.log" cmake --build "$work/linux" -j"$jobs" --target rororido rororido_sample compare_cases
bash "$root/scripts/windows_compare.sh" "$work/linux" "$work/build/rororido.exe" "$prefix"
bash "$root/scripts/windows_console_test.sh" "$work/linux" "$work/build/rororido.exe" "$prefix"
echo "windows_test: took $((SECONDS - started)) s"
