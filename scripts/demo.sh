#!/usr/bin/env bash
# The main job on invented data: builds rororido and the sample-data tool,
# writes a small BBS into a scratch folder, runs the bulletin there and
# shows the three bulletins as a caller's terminal would (in colour on a
# terminal), and writes them as a web page into the scratch folder; then
# says what RORORIDO.OPT's HideNames=Sysop would change.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/needs.sh
need_build
install_needed
root=$(pwd)

# A build of its own without the test suites: only the compiler and CMake.
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build-demo -j4 --target rororido rororido_sample >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rororido-demo.XXXXXX")
"$root/build-demo/testing/rororido_sample" "$scratch"

echo "== bulletin run in $scratch"
(cd "$scratch" && "$root/build-demo/rororido" </dev/null)

# The three bulletins as the BBS's callers see them, then the same as a web
# page that the BBS's web site could publish.
echo
(cd "$scratch" && "$root/build-demo/rororido" --preview)
(cd "$scratch" && "$root/build-demo/rororido" --preview --html last-callers.html)
echo
echo "== web page: $scratch/last-callers.html"
echo
echo "== what to try next"
echo "  cd $scratch"
echo "  $root/build-demo/rororido /C          # the settings editor (Q quits)"
echo "  $root/build-demo/rororido --check     # what a run reads and writes, and what it finds"
echo "  $root/build-demo/rororido --export -  # the rows as JSON, for a web page"
echo "  open file://$scratch/last-callers.html in a browser"

# The sample shows the sysop's own call among its callers, as a board's
# list does when its sysop calls it often: what RORORIDO.OPT's HideNames
# would change, in a copy of the folder.
hidden=$(mktemp -d "${TMPDIR:-/tmp}/rororido-demo-hide.XXXXXX")
cp -r "$scratch/." "$hidden"
printf 'HideNames=Sysop\r\n' >"$hidden/RORORIDO.OPT"
echo
echo "== with HideNames=Sysop in RORORIDO.OPT ($hidden)"
(cd "$hidden" && "$root/build-demo/rororido" --check | sed -n 's/^RORORIDO.OPT/  RORORIDO.OPT/p')
(cd "$hidden" && "$root/build-demo/rororido" </dev/null >/dev/null)
echo "  the row of the plain bulletin it leaves out:"
diff <(cd "$scratch" && "$root/build-demo/rororido" --preview --plain ASC) \
  <(cd "$hidden" && "$root/build-demo/rororido" --preview --plain ASC) | sed -n 's/^< /  /p' || true
