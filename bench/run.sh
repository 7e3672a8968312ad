#!/usr/bin/env bash
# Builds rororido and the benchmark (release build in ./build-bench) and
# prints the benchmark's ratios, measured on /dev/shm.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j4 --target rororido rororido_bench >/dev/null
build-bench/bench/rororido_bench build-bench/rororido
