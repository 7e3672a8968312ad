#!/usr/bin/env bash
# windows_release.sh [OUT]: the Windows program as it is released, one file:
# a static release build of rororido.exe (the C and C++ runtimes and the
# threads linked in), stripped, in OUT (default build-windows/release), with
# the README, its pages (docs/, where the README's links find them, this
# build's own docs/windows.md among them), the licence and the export's
# schema beside it, as the usage text says.
# Checks that it needs no DLL beyond Windows' own and that it starts under
# Wine; the Debian package is the other release (README: cpack -G DEB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/needs.sh"
need_windows
install_needed
jobs=$(( $(nproc 2>/dev/null || echo 2) < 8 ? $(nproc 2>/dev/null || echo 2) : 8 ))
out=${1:-$root/build-windows/release}
build=$root/build-windows/release-build

log=$root/build-windows/release.log
mkdir -p "$(dirname "$log")"
if ! { cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
         -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
       && cmake --build "$build" -j"$jobs" --target rororido; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "windows_release: the build failed" >&2
  exit 1
fi
mkdir -p "$out"
x86_64-w64-mingw32-strip -o "$out/rororido.exe" "$build/rororido.exe"
mkdir -p "$out/docs"
cp "$root/README.md" "$root/LICENSE" "$root/doc/export.schema.json" "$out/"
cp "$root"/docs/*.md "$root/docs/preview-ans.png" "$out/docs/"

# Windows' own DLLs only: the program is copied alone.
dlls=$(x86_64-w64-mingw32-objdump -p "$out/rororido.exe" | sed -n 's/^\tDLL Name: //p' | sort -f)
others=$(grep -viE '^(kernel32|msvcrt|advapi32|user32|ws2_32|shell32|ole32|api-ms-win-.*)\.dll$' \
  <<<"$dlls" || true)
if [[ -n $others ]]; then
  echo "windows_release: rororido.exe needs DLLs that Windows lacks: $others" >&2
  exit 1
fi
version=$("$root/cmake/wine_run.sh" "$build/wine" "$out/rororido.exe" --version </dev/null | head -n 1)
WINEPREFIX=$build/wine wineserver -k 2>/dev/null || true
WINEPREFIX=$build/wine wineserver -w 2>/dev/null || true
[[ $version == "rororido "* ]] || { echo "windows_release: the program did not start" >&2; exit 1; }
echo "windows_release: $out/rororido.exe ($version, $(stat -c %s "$out/rororido.exe") bytes," \
  "needs only $(tr '\n' ' ' <<<"$dlls"| sed 's/ $//'))"
