#!/usr/bin/env bash
# Builds rororido as the package makes it (CMake Release, the hardening
# flags, the system's C++ runtime) and the benchmark, in ./build-bench, and
# prints the benchmark's ratios in each folder given: by default /dev/shm
# (tmpfs) and build-bench itself (the disk this checkout is on). With
# --loop-ext4 (as root) also on a fresh ext4 image, loop-mounted for the
# run. The memory and the editor's batches are measured in the first.
#   bash bench/run.sh [--loop-ext4] [FOLDER...]
set -euo pipefail
cd "$(dirname "$0")/.."
loop=0
folders=()
for arg in "$@"; do
  if [[ $arg == --loop-ext4 ]]; then loop=1; else folders+=("$arg"); fi
done
((${#folders[@]})) || folders=(/dev/shm "$PWD/build-bench")
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j4 --target rororido rororido_bench >/dev/null

mounted=""
cleanup() {
  if [[ -n $mounted ]]; then
    umount "$mounted" && rm -f build-bench/ext4.img && rmdir "$mounted"
  fi
}
trap cleanup EXIT
if ((loop)); then
  ((EUID == 0)) || { echo "bench/run.sh: --loop-ext4 needs root" >&2; exit 1; }
  mounted="$PWD/build-bench/ext4"
  mkdir -p "$mounted"
  truncate -s 1G build-bench/ext4.img
  mkfs.ext4 -q -F build-bench/ext4.img
  mount -o loop build-bench/ext4.img "$mounted"
  folders+=("$mounted")
fi

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
first=1
for folder in "${folders[@]}"; do
  if ((first)); then
    build-bench/bench/rororido_bench build-bench/rororido "$folder"
  else
    build-bench/bench/rororido_bench build-bench/rororido "$folder" --ratios
  fi
  first=0
done
