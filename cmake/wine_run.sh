#!/usr/bin/env bash
# wine_run.sh PREFIX PROGRAM [ARGUMENT...]: runs a Windows program of the
# cross-build under Wine, in the Wine prefix PREFIX (a folder of the build's
# own), which it makes on first use. The toolchain file names it as the
# emulator, so CTest and the test discovery run every suite through it.
#
# Before the program runs, the prefix's wineserver is up and stays up
# (wineserver -p) and wineboot has started Wine's services: the first Wine
# process of a server starts them, and they inherit its standard handles,
# so a run whose output is captured would otherwise wait for them to end.
# WINEPATH is never set for wineboot, which fails with it. Set up under a
# lock, since CTest runs suites at once.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all}
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [[ ! -f $prefix/system.reg ]]; then
  (unset WINEPATH; wineboot --init) </dev/null >/dev/null 2>&1
  # Its server lingers a few seconds, not for good: one that stays follows.
  wineserver -k 2>/dev/null || true
fi
if wineserver -p 2>/dev/null; then
  (unset WINEPATH; wine wineboot) </dev/null >/dev/null 2>&1
fi
flock -u 9
exec 9>&-
exec wine "$@"
