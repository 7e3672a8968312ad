#!/usr/bin/env bash
# The layers' rule: a file under src/ includes only its own folder and the
# folders its row below allows; tests beside the code may add testing/. And
# the twins' rule: the Windows host beside the Linux one.
# Prints every include that breaks the rule, with its file and line; exit 1
# if any does.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the folders it may include, from the bottom up.
declare -A allowed=(
  [base]=""
  [console]="base"
  [files]="base"
  [settings]="base console files"
  [bulletin]="base console files settings"
  [preview]="base console files settings bulletin"
  [program]="base console files settings bulletin preview"
)

failures=0
fail() {
  echo "check_layers: $*" >&2
  failures=$((failures + 1))
}

for dir in src/*/; do
  folder=$(basename "$dir")
  [ -n "${allowed[$folder]+set}" ] || fail "$dir: a folder the layers do not know"
done

while IFS= read -r -d '' file; do
  rel=${file#src/}
  folder=${rel%%/*}
  [ -n "${allowed[$folder]+set}" ] || continue
  may="$folder ${allowed[$folder]}"
  case $file in
    *_test.cc) may="$may testing" ;;
  esac
  while IFS=: read -r line include; do
    target=${include#*\"}
    target=${target%%\"*}
    if [[ $target != */* ]]; then
      fail "$file:$line: #include \"$target\" names no folder"
      continue
    fi
    if [[ " $may " != *" ${target%%/*} "* ]]; then
      fail "$file:$line: #include \"$target\": $folder may include only ${may// /, }"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find src -type f \( -name '*.h' -o -name '*.cc' \) -print0 | sort -z)

# Test support lives in testing/, which the program never links.
while IFS= read -r -d '' file; do
  while IFS=: read -r line include; do
    target=${include#*\"}
    target=${target%%\"*}
    folder=${target%%/*}
    [[ $target == */* && ( $folder == testing || -n "${allowed[$folder]+set}" ) ]] ||
      fail "$file:$line: #include \"$target\" names no folder of src/ or testing/"
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find testing -type f \( -name '*.h' -o -name '*.cc' \) -print0 | sort -z)

# The Windows host goes beside the Linux one as twins: each X_win.cc has
# its X.cc and shares its header, and only a twin of Windows asks Windows.
while IFS= read -r -d '' file; do
  [ -f "${file%_win.cc}.cc" ] || fail "$file: a Windows twin without ${file%_win.cc}.cc beside it"
done < <(find src -type f -name '*_win.cc' -print0 | sort -z)
while IFS= read -r -d '' file; do
  fail "$file: a header of one host only; the twins share one"
done < <(find src -type f -name '*_win.h' -print0 | sort -z)
while IFS=: read -r file line _; do
  [[ $file == *_win.cc ]] || fail "$file:$line: <windows.h> outside a Windows twin (*_win.cc)"
done < <(grep -rn --include='*.h' --include='*.cc' '^[[:space:]]*#[[:space:]]*include[[:space:]]*<windows.h>' src || true)

if ((failures > 0)); then
  echo "check_layers: $failures include(s) break the layers" >&2
  exit 1
fi
echo "check_layers: every include goes down the layers"
