#!/usr/bin/env bash
# Builds the program and runs every test: the normal build with warnings as
# errors, then the same suite under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/needs.sh
need_tests
install_needed
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRORORIDO_WERROR=ON -DBUILD_TESTING=ON
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DRORORIDO_WERROR=ON -DRORORIDO_SANITIZE=ON \
  -DBUILD_TESTING=ON
cmake --build build-sanitize -j"$jobs"
# AddressSanitizer and LeakSanitizer reports also go to files, so that one
# from a child process (the real binary run by an end-to-end test) fails the
# run even where the test that ran it does not look at how it ended. GCC's
# separate UBSan runtime cannot log to a file: its reports abort the process
# instead, which every end-to-end test sees as a death by SIGABRT.
reports="$PWD/build-sanitize/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
chmod 1777 "$reports"  # the binary also runs as nobody
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:log_path="$reports/asan" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1 \
  ctest --test-dir build-sanitize -j"$jobs" --output-on-failure || status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer reports:" >&2
  cat "$reports"/* >&2
  status=1
fi
exit "$status"
