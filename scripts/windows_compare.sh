#!/usr/bin/env bash
# windows_compare.sh LINUX_BUILD EXE WINE_PREFIX: runs the Linux build's
# program (LINUX_BUILD/rororido) and the Windows program EXE under Wine on
# the same BBS folders, one case a row below, and compares what each left:
# the exit code, standard output and standard error, and every file of the
# folder, byte for byte. Each case's folder is written by rororido_sample
# (LINUX_BUILD/testing/rororido_sample), changed by the case's setup, used by
# the Linux build, moved aside and written again at the same path for the
# .exe, so that the paths in the messages are the same. Standard input is
# the case's keys (piped, as a scheduled task has none), standard output
# and standard error are files. Normalised, because they cannot be equal
# by nature: the place in "Runtime error NNN at XXXX:XXXX.", and the drive
# that Wine shows the Linux root as (Z:). Rows with an exit code of their
# own are what Windows alone does: only the .exe runs, and its exit code
# must be that. Exit status 0 when every case matched.
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: scripts/windows_compare.sh LINUX_BUILD EXE WINE_PREFIX" >&2; exit 2; }
linux=$1/rororido
sample=$1/testing/rororido_sample
exe=$2
run_wine=$(cd "$(dirname "$0")/.." && pwd)/cmake/wine_run.sh
prefix=$3
work=$(dirname "$exe")/compare
time_limit=20

# The setups, run in the case's folder before either program.
rerun() { $RUN </dev/null >/dev/null 2>&1 || true; }
twelve_lines() { head -n 12 RORORIDO.CFG >OLD.CFG && mv OLD.CFG RORORIDO.CFG; }
bulletin_named() { sed -i "s/^MISC.LOGON1\r\$/$1\r/" RORORIDO.CFG; }
# Each folder of the settings as a DOS path with a drive letter: on Linux
# the drive is dropped, and Wine shows the Linux root as Z:, so both builds
# name the same folders.
drive_letters() {
  local here=${PWD//\//\\\\}
  sed -i -E "s/^(DATA|MISC.LOGON1|MAILER)\r\$/Z:$here\\\\\1\r/" RORORIDO.CFG
}
# The bulletins in a folder whose path passes 260 characters.
deep_folder() {
  local deep=MISC/$(printf 'F%.0s' {1..120})/$(printf 'G%.0s' {1..120})
  mkdir -p "$deep"
  bulletin_named "${deep//\//\\\\}\\\\LOGON1"
}

# name | setup | arguments | keys (printf's format) | the exit code of the .exe alone
cases=(
  'bulletin run|||'
  'a second run replaces the bulletins|rerun||'
  'version||--version||'
  'help||--help||'
  'check||--check||'
  'check after a run|rerun|--check||'
  'preview of every form|rerun|--preview||'
  'preview of one form, plain|rerun|--preview --plain ANS||'
  'preview as a page|rerun|--preview --html page.html||'
  'the editor, quit at once||/C|Q|'
  'the editor, a value typed and saved||/C|BWELCOME\rQ|'
  'the editor, keys run out||/C|B|'
  'twelve-line settings converted|twelve_lines|/U|\r\r|'
  'no settings file|rm RORORIDO.CFG||'
  'no LASTON.DAT|rm DATA/LASTON.DAT||'
  'no HISTORY.DAT|rm DATA/HISTORY.DAT||'
  'no bulletin folder|rm -r MISC||'
  'a BBS file cut short|truncate -s 100 DATA/LASTON.DAT||'
  'a usage error||--frobnicate||'
  'folders with a drive letter|drive_letters||'
  'a check of folders with a drive letter|drive_letters|--check||'
  'a bulletin folder past 260 characters|deep_folder||'
  'a bulletin named as a device|bulletin_named MISC\\\\COM1|||5'
  'a bulletin folder named as a device|bulletin_named NUL\\\\LOGON1|||5'
)

RUN=
# run_one BINARY... : the case's step in the folder, its results beside it.
run_one() {
  local results=$1 arguments keys status
  shift
  mkdir -p "$results"
  read -r -a arguments <<<"$case_arguments"
  set +e
  (cd "$folder" && printf "$case_keys" | timeout -k 2 "$time_limit" "$@" "${arguments[@]}" \
     >"$results/stdout" 2>"$results/stderr")
  status=$?
  set -e
  echo "$status" >"$results/exit"
  sed -E -i 's/(Runtime error [0-9]+ at )[0-9A-F]{4}:[0-9A-F]{4}\./\1XXXX:XXXX./g; s|Z:/|/|g' \
    "$results/stdout" "$results/stderr"
}

rm -rf "$work"
mkdir -p "$work"
folder=$work/case
failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r name setup case_arguments case_keys expected <<<"$row"
  kept=$work/${name// /-}
  for side in linux windows; do
    [[ $side == linux && -n $expected ]] && continue
    rm -rf "$folder"
    "$sample" "$folder" >/dev/null
    if [[ $side == linux ]]; then RUN=$linux; else RUN="$run_wine $prefix $exe"; fi
    (cd "$folder" && eval "$setup")
    # shellcheck disable=SC2086  # the wrapper and its arguments
    run_one "$kept/$side" $RUN
    mv "$folder" "$kept/$side/files"
  done
  if [[ -n $expected ]]; then
    if [[ $(cat "$kept/windows/exit") != "$expected" ]]; then
      echo "windows_compare: $name: exit $(cat "$kept/windows/exit"), not $expected" >&2
      cat "$kept/windows/stderr" >&2
      failures=$((failures + 1))
    fi
  elif ! diff -r "$kept/linux" "$kept/windows" >"$kept/diff" 2>&1; then
    echo "windows_compare: $name: the builds differ (kept in ${kept#"$PWD"/})" >&2
    head -n 20 "$kept/diff" >&2
    failures=$((failures + 1))
  fi
done
echo "windows_compare: ${#cases[@]} cases, $failures failed"
[[ $failures -eq 0 ]]
