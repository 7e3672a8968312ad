#!/usr/bin/env bash
# The main job on invented data: builds rororido and the sample-data tool,
# writes a small BBS into a scratch folder, runs the bulletin there and
# shows the three bulletins as UTF-8 (control bytes as ^X, so that the
# ANSI and Avatar codes are visible instead of acting on this terminal).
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
"$root/build-demo/src/bulletin/rororido_sample" "$scratch"

echo "== bulletin run in $scratch"
(cd "$scratch" && "$root/build-demo/rororido" </dev/null)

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

# The plain bulletin's frame as an 80-column caller sees it: the BBS acts on
# its "@" codes, and the frame's 80-byte pieces wrap onto their own rows.
echo
echo "== $scratch/MISC/LOGON1.ASC on an 80-column screen"
perl -pe 's/\@[!79]//g; s/^((?:[^\r\n]{80}){6})/join("\n", unpack("(a80)*", $1)) . "\n"/e if $. == 1' "$scratch/MISC/LOGON1.ASC" |
  iconv -f CP437 -t UTF-8 | tr -d '\r'
