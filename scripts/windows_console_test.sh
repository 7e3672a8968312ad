#!/usr/bin/env bash
# windows_console_test.sh LINUX_BUILD EXE WINE_PREFIX: the Windows program on
# a console, under Wine in an 80 x 25 tmux pane: /C with keys typed as a
# sysop types them (a field edited with End and Backspace, then saved and
# quit), and --preview with its colours and glyphs. What a pane shows is
# read with capture-pane; each wait for it is bounded, so that nothing
# hangs. Skipped, with a message, where tmux or Wine is missing. Exit
# status 0 when both showed what they should.
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: scripts/windows_console_test.sh LINUX_BUILD EXE WINE_PREFIX" >&2; exit 2; }
sample=$1/testing/rororido_sample
exe=$2
prefix=$3
run_wine=$(cd "$(dirname "$0")/.." && pwd)/cmake/wine_run.sh
for tool in tmux wine; do
  if ! command -v "$tool" >/dev/null; then
    echo "windows_console_test: skipped: no $tool here"
    exit 0
  fi
done
work=$(dirname "$exe")/console
socket=rororido-wine-$$
rm -rf "$work"
mkdir -p "$work"
pane() { tmux -L "$socket" capture-pane -p -t 0; }
end() { tmux -L "$socket" kill-server 2>/dev/null || true; }
trap end EXIT
failures=0
fail() {
  echo "windows_console_test: $*" >&2
  pane | sed 's/^/    | /' >&2
  failures=$((failures + 1))
}

# wait_for TEXT: true once the pane shows TEXT, false after 30 seconds.
wait_for() {
  local tries
  for ((tries = 0; tries < 300; tries++)); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# start FOLDER ARGUMENT...: the .exe in a pane of its own, its exit code
# left in FOLDER/exit. Each on a tmux server of its own: a new session on
# a server that is still going away would go with it.
panes=0
start() {
  local folder=$1
  shift
  end
  panes=$((panes + 1))
  socket=rororido-wine-$$-$panes
  tmux -L "$socket" new-session -d -x 80 -y 25 \
    "cd '$folder' && '$run_wine' '$prefix' '$exe' $*; echo \$? >'$folder/exit'; sleep 60"
}

exit_of() {
  local tries
  for ((tries = 0; tries < 300; tries++)); do
    [[ -s $1/exit ]] && { cat "$1/exit"; return; }
    sleep 0.1
  done
  echo "none"
}

# /C: the menu, field B edited (End, six Backspaces, a new name, Enter),
# then Q, which saves and quits.
"$sample" "$work/editor" >/dev/null
start "$work/editor" /C
if ! wait_for "Command Selection:"; then
  fail "/C: no menu"
else
  tmux -L "$socket" send-keys -t 0 B
  wait_for "Command Selection: B" || fail "/C: B not taken"
  tmux -L "$socket" send-keys -t 0 End BSpace BSpace BSpace BSpace BSpace BSpace W E L C O M E Enter
  wait_for "B. Filename of display [No .EXT] : MISC\\WELCOME" || fail "/C: the edited field not shown"
  tmux -L "$socket" send-keys -t 0 Q
  code=$(exit_of "$work/editor")
  [[ $code == 0 ]] || fail "/C: exit $code, not 0"
  line=$(sed -n 2p "$work/editor/RORORIDO.CFG" | tr -d '\r')
  [[ $line == 'MISC\WELCOME' ]] || fail "/C: line 2 saved as $line"
fi

# --preview: every caller's row on a line of its own, with its glyphs.
"$sample" "$work/preview" >/dev/null
if ! (cd "$work/preview" && "$run_wine" "$prefix" "$exe" </dev/null >/dev/null 2>&1); then
  fail "--preview: the run that writes its bulletins failed"
elif ! start "$work/preview" --preview ANS || ! wait_for "Press any key to continue"; then
  fail "--preview: the bulletin not shown"
else
  pane | grep -q "Ozzie Bramble" || fail "--preview: no caller row"
  # Rows of 80 columns do not wrap into an empty line before the next.
  pane | grep -A1 "Ozzie Bramble" | tail -n 1 | grep -q "Marla Quickfoot" || fail "--preview: rows apart"
  pane | grep -q "Iron Range Relay · Mesabi Net Gateway" || fail "--preview: code page 437's glyphs not shown"
  [[ $(exit_of "$work/preview") == 0 ]] || fail "--preview: exit not 0"
fi
echo "windows_console_test: /C and --preview on a console, $failures failed"
[[ $failures -eq 0 ]]
