#!/usr/bin/env bash
# The main job on invented data: builds rororido and the sample-data tool,
# writes a small BBS into a scratch folder, runs the bulletin there and
# shows the three bulletins as UTF-8 (control bytes as ^X, so that the
# ANSI and Avatar codes are visible instead of acting on this terminal).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j4 --target rororido rororido_sample >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rororido-demo.XXXXXX")
"$root/build/src/bulletin/rororido_sample" "$scratch"

echo "== bulletin run in $scratch"
(cd "$scratch" && "$root/build/rororido" </dev/null)

# CP437 to UTF-8; every control byte but the line ends shown as ^X.
show() {
  perl -pe 's/([\x00-\x09\x0B-\x0C\x0E-\x1F\x7F])/"^" . chr(ord($1) ^ 64)/ge' "$1" |
    iconv -f CP437 -t UTF-8 | tr -d '\r'
  echo
}

for ext in ASC ANS AVT; do
  echo
  echo "== $scratch/MISC/LOGON1.$ext ($(wc -c <"$scratch/MISC/LOGON1.$ext") bytes)"
  show "$scratch/MISC/LOGON1.$ext"
done
