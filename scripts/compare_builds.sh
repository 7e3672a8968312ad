#!/usr/bin/env bash
# compare_builds.sh BASELINE_COMMIT [TRIALS] [SEED]
#
# Runs the program built from BASELINE_COMMIT and the program built from the
# working tree on the same randomised cases, and reports every observable
# difference. TRIALS is a count N (trials 1 to N, default 300) or a range
# FIRST-LAST; SEED (default 1) chooses the cases, so the same arguments give
# the same cases. The cases come from testing/compare_cases.cc.
#
# The baseline is built in a git worktree, build-compare/baseline-src, and
# build-compare/baseline (reused while the commit is the same); the working
# tree in build-compare/current. Each trial writes its case into
# build-compare/scratch, runs the baseline's binary on it, moves the folder
# aside, writes the case again at the same path and runs the working tree's
# binary there, so that the absolute paths in the output are equal. Each
# binary runs in the case folder with standard input from the key script,
# standard output a pipe, no terminal, only the case's environment, and a
# time limit. Compared: standard output, standard error and the exit code
# of each step, and every file left under the scratch folder: its name,
# type, mode, link count, link target and bytes.
#
# Normalised, because it cannot be equal by nature: the place in
# "Runtime error NNN at XXXX:XXXX." on standard output, which is derived
# from the source file and line of the failing call and so moves whenever
# code moves. Nothing else is; a case that times out counts as a
# difference. Each difference prints the trial, its case and commands and
# a short diff, and the trial's results are kept in
# build-compare/differences/trial-N. Exit status: 0 no difference, 1 a
# difference, 2 a bad command line or a failed build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/needs.sh"
need_build
need_command git git
install_needed
work=$root/build-compare
jobs=$(( $(nproc 2>/dev/null || echo 2) < 8 ? $(nproc 2>/dev/null || echo 2) : 8 ))
time_limit=10  # seconds a step may take; steps take milliseconds
umask 022

usage() {
  echo "usage: scripts/compare_builds.sh BASELINE_COMMIT [TRIALS | FIRST-LAST] [SEED]" >&2
  exit 2
}
[[ $# -ge 1 && $# -le 3 ]] || usage
baseline=$(git -C "$root" rev-parse --verify --quiet "$1^{commit}") \
  || { echo "compare_builds: no commit $1" >&2; exit 2; }
range=${2:-300}
seed=${3:-1}
if [[ $range =~ ^([0-9]+)-([0-9]+)$ ]]; then
  first=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
elif [[ $range =~ ^[0-9]+$ ]]; then
  first=1 last=$range
else
  usage
fi
[[ $seed =~ ^[0-9]+$ ]] || usage

# build SOURCE FOLDER TARGET...: a quiet release build without the tests.
build() {
  local source=$1 folder=$2
  shift 2
  mkdir -p "$folder"
  if ! { cmake -S "$source" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
           && cmake --build "$folder" -j"$jobs" --target "$@"; } >"$folder/build.log" 2>&1; then
    tail -n 30 "$folder/build.log" >&2
    echo "compare_builds: the build in $folder failed" >&2
    exit 2
  fi
}

build_baseline() {
  local source=$work/baseline-src folder=$work/baseline
  if [[ -x $folder/rororido && $(cat "$folder/commit" 2>/dev/null) == "$baseline" ]]; then
    return
  fi
  if [[ -f $source/.git ]]; then
    git -C "$source" checkout --quiet --detach "$baseline"
  else
    # --force: the folder may have been removed while it was still registered.
    rm -rf "$source"
    git -C "$root" worktree add --force --quiet --detach "$source" "$baseline"
  fi
  rm -f "$folder/commit"
  build "$source" "$folder" rororido
  echo "$baseline" >"$folder/commit"
}

# Everything under a folder made removable and readable again.
release() { [[ ! -e $1 ]] || { chmod -R u+rwX "$1" && rm -rf "$1"; }; }

# run_case BINARY SCRATCH RESULTS: each step of the case, then the folder's
# files listed; the folder then moves to RESULTS/files.
run_case() {
  local binary=$1 scratch=$2 results=$3 step environment arguments status
  mkdir -p "$results"
  mapfile -t environment <"$scratch/run/environment"
  for step in $(cd "$scratch/run" && ls -d [0-9]* | sort -n); do
    mapfile -t arguments <"$scratch/run/$step/arguments"
    set +e
    (cd "$scratch/case" && timeout -k 2 "$time_limit" env -i "${environment[@]}" \
        "$binary" "${arguments[@]}" <"$scratch/run/$step/keys" 2>"$results/stderr.$step" \
      | cat >"$results/stdout.$step"; exit "${PIPESTATUS[0]}")
    status=$?
    set -e
    echo "$status" >"$results/exit.$step"
    [[ $status -ne 124 && $status -ne 137 ]] || echo "step $step timed out" >>"$results/timed-out"
    LC_ALL=C sed -E -i 's/(Runtime error [0-9]+ at )[0-9A-F]{4}:[0-9A-F]{4}\./\1XXXX:XXXX./g' \
      "$results/stdout.$step"
  done
  (cd "$scratch" && find . -mindepth 1 -printf '%P %y %m %n %l\n' | LC_ALL=C sort) >"$results/listing"
  chmod -R u+rwX "$scratch"
  mv "$scratch" "$results/files"
}

# A short diff of two texts, Esc, CR and BEL shown and long lines cut.
short_diff() {
  diff -u --text "$1" "$2" | tail -n +3 | head -n 12 | cut -c1-200 \
    | LC_ALL=C sed 's/\x1b/^[/g; s/\r/^M/g; s/\x07/^G/g; s/^/      /'
}

# Where two files' bytes first differ, and 48 bytes from a little before.
byte_diff() {
  local at
  at=$(cmp "$1" "$2" 2>&1 | grep -o 'byte [0-9]*' | head -n 1 | tr -dc 0-9)
  at=${at:-1}
  echo "      first difference at byte $at; from byte $((at > 16 ? at - 16 : 1)):"
  for f in "$1" "$2"; do
    echo "      $(tail -c +$((at > 16 ? at - 16 : 1)) "$f" | head -c 48 | cat -v)"
  done
}

report() {
  local trial=$1 kept=$2 a=$2/baseline b=$2/candidate name
  echo "trial $trial (seed $seed): $(cat "$a/files/run/about")"
  for name in $(cd "$a/files/run" && ls -d [0-9]* | sort -n); do
    echo "  step $name: rororido$(while IFS= read -r arg; do printf ' %q' "$arg"; done \
      <"$a/files/run/$name/arguments") <keys of $(stat -c %s "$a/files/run/$name/keys") bytes"
  done
  [[ ! -e $b/timed-out ]] || echo "  the working tree's build: $(cat "$b/timed-out")"
  [[ ! -e $a/timed-out ]] || echo "  the baseline: $(cat "$a/timed-out")"
  for name in $(cd "$a" && ls exit.* stdout.* stderr.*) listing; do
    if ! cmp -s "$a/$name" "$b/$name"; then
      echo "    $name (baseline, then working tree):"
      short_diff "$a/$name" "$b/$name"
    fi
  done
  diff -rq --no-dereference "$a/files" "$b/files" 2>&1 | head -n 6 | sed "s|$kept/||g; s/^/    /"
  while IFS= read -r name; do
    echo "    $name:"
    byte_diff "$a/files/$name" "$b/files/$name"
  done < <(cd "$a/files" && find . -type f -print | LC_ALL=C sort | while IFS= read -r f; do
             [[ ! -f $b/files/$f ]] || cmp -s "$f" "$b/files/$f" || echo "${f#./}"
           done | head -n 3)
  echo "  kept in ${kept#"$root"/}"
}

build_baseline
build "$root" "$work/current" rororido compare_cases
generator=$work/current/testing/compare_cases
scratch=$work/scratch
release "$scratch"
release "$work/differences"
release "$work/trial"
started=$SECONDS
differences=0
for ((trial = first; trial <= last; trial++)); do
  results=$work/trial
  "$generator" "$seed" "$trial" "$scratch"
  run_case "$work/baseline/rororido" "$scratch" "$results/baseline"
  "$generator" "$seed" "$trial" "$scratch"
  run_case "$work/current/rororido" "$scratch" "$results/candidate"
  if [[ -e $results/baseline/timed-out || -e $results/candidate/timed-out ]] \
    || ! diff -rq --no-dereference "$results/baseline" "$results/candidate" >/dev/null 2>&1; then
    differences=$((differences + 1))
    kept=$work/differences/trial-$trial
    mkdir -p "$work/differences"
    mv "$results" "$kept"
    # Its pipes end early (head), and a report must not end the comparison.
    (set +e +o pipefail; report "$trial" "$kept")
  else
    release "$results"
  fi
done
count=$((last - first + 1))
echo "$count trials, $differences differences (baseline ${baseline:0:12}, seed $seed)"
echo "took $((SECONDS - started)) s" >&2
[[ $differences -eq 0 ]]
