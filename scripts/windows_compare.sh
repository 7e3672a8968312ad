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
# and standard error are files, normalised where they cannot be equal by
# nature (normalise, below). Rows with an exit code of their own are what
# Windows alone does: only the .exe runs, and its exit code must be that,
# its output show what the row asks. Then TRIALS (default 60) randomised
# cases of testing/compare_cases.cc with SEED (default 1), compared alike.
# Exit status 0 when every case matched.
set -euo pipefail
[[ $# -ge 3 && $# -le 5 ]] ||
  { echo "usage: scripts/windows_compare.sh LINUX_BUILD EXE WINE_PREFIX [TRIALS [SEED]]" >&2; exit 2; }
trials=${4:-60}
seed=${5:-1}
linux=$1/rororido
sample=$1/testing/rororido_sample
exe=$2
run_wine=$(cd "$(dirname "$0")/.." && pwd)/cmake/wine_run.sh
prefix=$3
work=$(dirname "$exe")/compare
time_limit=20

# The setups, run in the case's folder before either program.
rerun() { $RUN </dev/null >/dev/null 2>&1 || true; }
exported() { $RUN --export EXPORT.JSN </dev/null >/dev/null 2>&1 || true; }
# RORORIDO.OPT of these lines, each ended as DOS ends it.
choices() { printf '%s\r\n' "$@" >RORORIDO.OPT; }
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

# name | setup | arguments | keys (printf's format) | the exit code of the
# .exe alone | what its output must show (grep -E) | words it must not
cases=(
  'bulletin run|||'
  'a second run replaces the bulletins|rerun||'
  'version||--version||'
  'help names what the .exe reads||--help||0|LOCALAPPDATA|TERM LC_ALL LANG XDG HOME cron /usr'
  'a read-only bulletin|rerun; chmod a-w MISC/LOGON1.ANS||'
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
  'paths shown as Windows writes them|rm DATA/LASTON.DAT|||2|Z:\\.*\\DATA\\LASTON\.DAT|Z:/'
  'a check shows them so too||--check||0|Z:\\.*\\MISC\\LOGON1\.ANS|Z:/'
)
# --export and RORORIDO.OPT, in the same form: the document (a file of the
# folder, or standard output), the bulletins and the exit code compared
# with the Linux build's.
export_cases=(
  'an export||--export EXPORT.JSN||'
  'an export to standard output||--export -||'
  'an export after a run|rerun|--export EXPORT.JSN||'
  'a second export replaces the first|exported|--export EXPORT.JSN||'
  'an export with no LASTON.DAT|rm DATA/LASTON.DAT|--export EXPORT.JSN||'
  'an export with a BBS file cut short|truncate -s 100 DATA/LASTON.DAT|--export EXPORT.JSN||'
  'an export into a folder that is not there||--export NOWHERE\X.JSN||'
  'an export over a read-only one|exported; chmod a-w EXPORT.JSN|--export EXPORT.JSN||'
  'an export over the settings file||--export RORORIDO.CFG||'
  'an export over the settings, named in lower case||--export rororido.cfg||5|is the settings file'
  'an export over a bulletin|rerun|--export MISC\LOGON1.ASC||'
  'an export over a BBS file||--export DATA\LASTON.DAT||'
  'an export over RORORIDO.OPT|choices HideNames=Sysop|--export RORORIDO.OPT||'
  'an export named as a device||--export COM1.JSN||5'
  'choices: callers left out, repeats merged, speeds respelt|choices "HideNames=Sysop;Dot Matrix" MergeRepeats=1440 "SpeedText=Local=Local;*=Telnt"||'
  'an export of those choices, without places|choices "HideNames=Sysop" ExportPlace=No "SpeedText=*=Telnt"|--export EXPORT.JSN||'
  'choices with bad lines, named and passed over|choices MergeRepeats=soon Frobnicate=1 "not an option" HideNames=Sysop HideNames=Ann||'
  'a check of choices with bad lines|choices MergeRepeats=soon "SpeedText=*=Telnet!"|--check||'
  'an export with a bad choice|choices ExportPlace=perhaps|--export -||'
  'choices in a file named in lower case|choices HideNames=Sysop; mv RORORIDO.OPT rororido.opt||'
  'choices ended by LF and by CR|printf "HideNames=Sysop\nMergeRepeats=60\rExportPlace=No" >RORORIDO.OPT|--export EXPORT.JSN||'
  'a RORORIDO.OPT that is a folder|mkdir RORORIDO.OPT||'
  'the options page, a value typed and saved|choices "; kept" MergeRepeats=15|/C|9aSysop\rqq|'
  'the options page, left at once||/C|9qq|'
)
cases+=("${export_cases[@]}")

# What cannot be equal by nature: the place in "Runtime error NNN at
# XXXX:XXXX.", Windows' backslashes in the paths it shows (the Linux build
# shows a DOS path's backslashes as typed too, so both sides are mapped
# alike), the drive Wine shows the Linux root as (Z:) and the one of a
# setting's own (C:, which Linux drops), the usage text (its own rows
# check the Windows one), and --check's note of
# names spelled otherwise on disk, which is for systemd's units (Windows
# finds every name as the sysop typed it). Of the hosts' reasons, only
# the one pair that means the same: a file on the way where a folder should
# be is "not a directory" on Linux, a path not found on Windows (both 3).
normalise() {
  sed -E -i 's/(Runtime error [0-9]+ at )[0-9A-F]{4}:[0-9A-F]{4}\./\1XXXX:XXXX./g; s|\\|/|g; s|[CZ]:/|/|g
             /^spelled otherwise on disk: /d; s/: (Not a directory|No such file or directory)$/: (not found)/' "$@"
  # The usage text, which ends what it is in, names each build's own ways.
  sed -i '/^Usage: rororido /,$c\(the usage text)' "$@"
}

# Whether a generated case (its "about" line, and its folder) shows the
# same on both. Not by nature: a drive letter, which Linux drops and Wine
# takes for its own C:; a symbolic link to nothing, which no Windows folder
# holds; a path in the settings beyond ASCII, whose file Linux names by
# the code page 437 byte and Windows by its letter, which Wine stores in
# UTF-8.
comparable() {
  [[ $1 != *"drive letter"* && $1 != *"link to nothing"* ]] &&
    ! sed -n '1p; 2p; 8p' "$2/RORORIDO.CFG" 2>/dev/null | LC_ALL=C grep -q $'[^ -~\r]'
}

# The two sides of a generated case: what the commands said (exit codes,
# standard output and error) ignoring case, since Windows shows each name
# as the sysop typed it and Linux as it found it on disk, and the files
# byte for byte.
same_sides() {
  diff -r -i -x files "$1/linux" "$1/windows" && diff -r -x .rororido-lock "$1/linux/files" "$1/windows/files"
}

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
  cp "$results/stdout" "$results/stdout.raw"
  cp "$results/stderr" "$results/stderr.raw"
  normalise "$results/stdout" "$results/stderr"
}

rm -rf "$work"
mkdir -p "$work"
folder=$work/case
failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r name setup case_arguments case_keys expected must must_not <<<"$row"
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
    said=$(cat "$kept/windows/stdout.raw" "$kept/windows/stderr.raw")
    if [[ $(cat "$kept/windows/exit") != "$expected" ]]; then
      echo "windows_compare: $name: exit $(cat "$kept/windows/exit"), not $expected" >&2
      cat "$kept/windows/stderr" >&2
      failures=$((failures + 1))
    elif [[ -n $must ]] && ! grep -Eq "$must" <<<"$said"; then
      echo "windows_compare: $name: nothing matches $must" >&2
      failures=$((failures + 1))
    else
      for word in $must_not; do
        if grep -Fq -- "$word" <<<"$said"; then
          echo "windows_compare: $name: $word shown" >&2
          failures=$((failures + 1))
        fi
      done
    fi
  elif ! diff -r -x .rororido-lock -x '*.raw' "$kept/linux" "$kept/windows" >"$kept/diff" 2>&1; then
    echo "windows_compare: $name: the builds differ (kept in ${kept#"$PWD"/})" >&2
    head -n 20 "$kept/diff" >&2
    failures=$((failures + 1))
  fi
done
echo "windows_compare: ${#cases[@]} cases, $failures failed"

# Then the randomised cases of testing/compare_cases.cc, each written for
# one build, then again at the same path for the other. The .exe gets only
# the variables it reads; Wine needs its prefix and a home.
generator=$1/testing/compare_cases
generated_failures=0
generated=0
skipped=0
for ((trial = 1; trial <= trials; trial++)); do
  kept=$work/generated-$trial
  for side in linux windows; do
    rm -rf "$work/scratch"
    "$generator" "$seed" "$trial" "$work/scratch"
    about=$(cat "$work/scratch/run/about")
    if ! comparable "$about" "$work/scratch/case"; then
      skipped=$((skipped + 1))
      continue 2
    fi
    mkdir -p "$kept/$side"
    mapfile -t environment <"$work/scratch/run/environment"
    windows_environment=(WINEPREFIX="$prefix" WINEDEBUG=-all HOME="$HOME" PATH="$PATH")
    for variable in "${environment[@]}"; do
      case $variable in RORORIDO_RECORDS=* | NO_COLOR=*) windows_environment+=("$variable") ;; esac
    done
    for step in $(cd "$work/scratch/run" && ls -d [0-9]* | sort -n); do
      mapfile -t arguments <"$work/scratch/run/$step/arguments"
      set +e
      if [[ $side == linux ]]; then
        (cd "$work/scratch/case" && timeout -k 2 "$time_limit" env -i "${environment[@]}" "$linux" \
           "${arguments[@]}" <"$work/scratch/run/$step/keys" >"$kept/$side/stdout.$step" 2>"$kept/$side/stderr.$step")
      else
        (cd "$work/scratch/case" && timeout -k 2 "$time_limit" env -i "${windows_environment[@]}" "$run_wine" \
           "$prefix" "$exe" "${arguments[@]}" <"$work/scratch/run/$step/keys" >"$kept/$side/stdout.$step" \
           2>"$kept/$side/stderr.$step")
      fi
      echo $? >"$kept/$side/exit.$step"
      set -e
      normalise "$kept/$side/stdout.$step" "$kept/$side/stderr.$step"
    done
    mv "$work/scratch/case" "$kept/$side/files"
  done
  # The editor may have typed such a path in.
  if ! comparable "$about" "$kept/linux/files"; then
    skipped=$((skipped + 1))
    rm -rf "$kept"
    continue
  fi
  generated=$((generated + 1))
  if same_sides "$kept" >"$kept/diff" 2>&1; then
    rm -rf "$kept"
  else
    echo "windows_compare: generated case $trial ($about): the builds differ (kept in ${kept#"$PWD"/})" >&2
    head -n 20 "$kept/diff" >&2
    generated_failures=$((generated_failures + 1))
  fi
done
echo "windows_compare: $generated generated cases ($skipped left out), $generated_failures failed"
[[ $failures -eq 0 && $generated_failures -eq 0 ]]
