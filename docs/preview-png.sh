#!/usr/bin/env bash
# Makes docs/preview-ans.png, the picture in the README and on the preview's
# page: the .ANS preview of the sample data as a web page, shot by headless
# Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j4 --target rororido rororido_sample >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rororido-png.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$root/build/testing/rororido_sample" "$scratch"
(cd "$scratch" && "$root/build/rororido" </dev/null >/dev/null &&
  "$root/build/rororido" --preview --html preview.html ANS)

sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$scratch/profile" "${sandbox[@]}" \
  --hide-scrollbars --force-device-scale-factor=1 --window-size=802,482 \
  --screenshot="$root/docs/preview-ans.png" "file://$scratch/preview.html" 2>/dev/null
echo "docs/preview-ans.png"
