#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan),
# writes their seed corpora and runs each for a bounded time. Any crash,
# sanitizer report, hang or broken promise fails the run; the input that
# caused it is kept in build-fuzz/artifacts.
#   FUZZ_SECONDS  time per target (default 30)
#   FUZZ_TARGETS  targets to run (default all)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/needs.sh
need_fuzz
install_needed
seconds=${FUZZ_SECONDS:-30}
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 4)) && jobs=4

cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$jobs"

out="$PWD/build-fuzz"
rm -rf "$out/seeds" "$out/artifacts"
mkdir -p "$out/artifacts" "$out/corpus"
"$out/fuzz_seeds" "$out/seeds"

targets=${FUZZ_TARGETS:-$(find "$out" -maxdepth 1 -type f -executable -name 'fuzz_*' \
  ! -name fuzz_seeds -printf '%f\n' | sort)}
passed=0
failed=0
for target in $targets; do
  mkdir -p "$out/corpus/$target" "$out/seeds/$target"
  echo "== $target: ${seconds}s"
  if ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$out/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$target-" "$out/corpus/$target" "$out/seeds/$target" \
    >"$out/$target.log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units)' "$out/$target.log" || true
    passed=$((passed + 1))
  else
    tail -40 "$out/$target.log"
    for artifact in "$out/artifacts/$target"-*; do
      [ -e "$artifact" ] && echo "reproduce: $out/$target $artifact"
    done
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
