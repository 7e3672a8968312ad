#!/usr/bin/env bash
# The main job on invented data: builds rororido and the sample-data tool,
# writes a small BBS into a scratch folder, runs the bulletin there and
# shows the three bulletins as a caller's terminal would (in colour on a
# terminal), and writes them as a web page into the scratch folder.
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
echo "  open file://$scratch/last-callers.html in a browser"
