#!/usr/bin/env bash
# The install and the Debian package as a packager and a sysop meet them,
# from a fresh clone of the committed HEAD: a release build with neither the
# test suites nor GoogleTest, `cmake --install` into scratch prefixes (and
# with DESTDIR), `cpack -G DEB`, the package extracted and run, the manual
# page, the crontab line and the systemd units, and the scripts' message on
# a machine that lacks what they need. Prints each failed check; exit 1 if
# any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/needs.sh
need_build
need_command git git
need_command dpkg-deb dpkg
need_command man man-db
need_command lintian lintian
install_needed
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rororido-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"  # the scripts' check runs as nobody

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect_same WHAT ACTUAL EXPECTED
expect_same() {
  [ "$2" == "$3" ] || fail "$1"$'\n'"  got:      $(printf %q "$2")"$'\n'"  expected: $(printf %q "$3")"
}
# The files under a folder, one relative path a line, sorted.
files_under() { (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort); }

if [ -n "$(git status --porcelain --untracked-files=normal)" ]; then
  echo "package_test: testing the committed HEAD; uncommitted changes are not in it" >&2
fi
git clone -q "$root" "$scratch/src"
src=$scratch/src
build=$scratch/build
version=$(sed -n 's/^project(rororido VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no version on the project line of CMakeLists.txt"

echo "== release build without the test suites and without GoogleTest"
# logged RUN...: runs it with its output in a log, shown only when it fails.
logged() {
  "$@" >"$scratch/step.log" 2>&1 || { cat "$scratch/step.log" >&2; fail "$*"; return 1; }
}
logged cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON || exit 1
logged cmake --build "$build" -j"$jobs" || exit 1
built=$(cd "$build" && find . -type f -executable \( -name 'rororido*' -o -name '*_tests' -o -name console_probe \) \
  -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
expect_same "programs built" "$built" "rororido rororido_sample "

# Every installed file for a prefix P, as `cmake --install` is to put them.
installed_files="bin/rororido
share/doc/rororido/README.md
share/doc/rororido/changelog
share/doc/rororido/copyright
share/doc/rororido/rororido.crontab
share/doc/rororido/rororido.path
share/doc/rororido/rororido.service
share/doc/rororido/rororido.timer
share/man/man1/rororido.1"

# check_installed P: the files under P, their bytes, modes and the binary.
check_installed() {
  local p=$1
  expect_same "files installed under $p" "$(files_under "$p")" "$installed_files"
  for doc in README.md packaging/copyright packaging/changelog contrib/rororido.crontab \
    contrib/rororido.path contrib/rororido.service contrib/rororido.timer; do
    cmp -s "$src/$doc" "$p/share/doc/rororido/${doc#*/}" || fail "$p: ${doc} differs from the source"
  done
  sed "s/@PROJECT_VERSION@/$version/g" "$src/doc/rororido.1.in" | cmp -s - "$p/share/man/man1/rororido.1" ||
    fail "$p: the manual page is not the source with the version put in"
  expect_same "$p: mode of the binary" "$(stat -c %a "$p/bin/rororido")" 755
  if command -v readelf >/dev/null; then
    readelf -S "$p/bin/rororido" | grep -q '\.symtab' && fail "$p/bin/rororido is not stripped"
    readelf -S "$build/rororido" | grep -q '\.symtab' || fail "the build folder's binary was stripped too"
  fi
  expect_same "$p: --version" "$("$p/bin/rororido" --version | head -1)" "rororido $version"
}

echo "== cmake --install"
logged cmake --install "$build" --prefix "$scratch/prefix" || exit 1
check_installed "$scratch/prefix"
DESTDIR="$scratch/stage" logged cmake --install "$build" --prefix /usr/local
check_installed "$scratch/stage/usr/local"
expect_same "DESTDIR holds only the prefix" "$(ls "$scratch/stage")" usr
logged cmake -S "$src" -B "$build" -DCMAKE_INSTALL_PREFIX="$scratch/configured"
logged cmake --install "$build"
check_installed "$scratch/configured"

echo "== the manual page"
man_page=$scratch/prefix/share/man/man1/rororido.1
man_warnings=$(man --warnings -l "$man_page" 2>&1 >/dev/null) || fail "man -l failed"
expect_same "warnings of man --warnings -l" "$man_warnings" ""
manual=$(MANWIDTH=80 man -l "$man_page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION COMMANDS SETTINGS FILES "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
  grep -qx "$section" <<<"$manual" || fail "the manual page has no $section section"
done
for letter in A B C D E F G H I J K L M N; do
  grep -qE "^ +$letter +[A-Z][A-Za-z]+ +" <<<"$manual" || fail "the manual's settings table has no line $letter"
done
help=$("$scratch/prefix/bin/rororido" --help)
# Every variable the program reads, in the usage text and the manual.
variables=$({ grep -rhoE 'getenv\("[A-Za-z_]+"\)' "$src/src" --include='*.cc' \
  --exclude='*_test.cc' --exclude='test_support.cc' --exclude='tmux_support.cc' \
  --exclude='host_fault.cc' --exclude='console_probe.cc' || true; } | sed 's/getenv("\(.*\)")/\1/' | sort -u)
for variable in RORORIDO_RECORDS NO_COLOR STATE_DIRECTORY XDG_STATE_HOME HOME $variables; do
  grep -qE "^ +$variable( |$)" <<<"$manual" || fail "the manual's ENVIRONMENT does not name $variable"
  grep -q "^  $variable " <<<"$help" || fail "the usage text does not name $variable"
done
for code in 0 1 2 3 4 5 100 101 106 150 152 162 203 255; do
  grep -qE "^ +$code +[A-Z]" <<<"$manual" || fail "the manual's EXIT STATUS has no $code"
done

echo "== the sample BBS and a bulletin run from each binary"
"$build/testing/rororido_sample" "$scratch/reference" >/dev/null
(cd "$scratch/reference" && "$build/rororido" </dev/null >run.log 2>&1) || fail "the build's bulletin run failed"
# run_bulletin BINARY: a bulletin run over a fresh sample BBS, its bulletins
# the same as the build's own.
run_bulletin() {
  local bbs
  bbs=$(mktemp -d "$scratch/bbs.XXXXXX")
  "$build/testing/rororido_sample" "$bbs" >/dev/null
  (cd "$bbs" && "$1" </dev/null >run.log 2>&1) || fail "$1: the bulletin run failed: $(cat "$bbs/run.log")"
  for ext in ASC ANS AVT; do
    [ -s "$bbs/MISC/LOGON1.$ext" ] && cmp -s "$bbs/MISC/LOGON1.$ext" "$scratch/reference/MISC/LOGON1.$ext" ||
      fail "$1: LOGON1.$ext is not the build's bulletin"
  done
}
run_bulletin "$scratch/prefix/bin/rororido"

echo "== cpack -G DEB"
(cd "$build" && logged cpack -G DEB) || exit 1
debs=$(cd "$build" && ls ./*.deb 2>/dev/null | wc -l)
expect_same "packages made" "$debs" 1
deb=$(ls "$build"/*.deb | head -1)
expect_same "package name" "$(dpkg-deb -f "$deb" Package)" rororido
expect_same "package version" "$(dpkg-deb -f "$deb" Version)" "$version"
expect_same "package section" "$(dpkg-deb -f "$deb" Section)" utils
expect_same "package architecture" "$(dpkg-deb -f "$deb" Architecture)" "$(dpkg --print-architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
# libc and libtinfo, in either order, each with or without a version.
dep='(libc6|libtinfo6)( \(>= [0-9.]+\))?'
[[ $depends =~ ^$dep(,\ $dep)?$ && $depends == *libc6* ]] ||
  fail "package depends on more than libc and libtinfo: $depends"
[[ $(dpkg-deb -f "$deb" Maintainer) =~ ^.+\ \<.+@.+\>$ ]] || fail "package maintainer is not 'Name <address>'"
[ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ] || fail "package has no long description"
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $2, $6 }' | LC_ALL=C sort)
expect_same "package contents" "$contents" "root/root ./usr/bin/rororido
root/root ./usr/share/doc/rororido/README.md
root/root ./usr/share/doc/rororido/changelog.gz
root/root ./usr/share/doc/rororido/copyright
root/root ./usr/share/doc/rororido/rororido.crontab
root/root ./usr/share/doc/rororido/rororido.path
root/root ./usr/share/doc/rororido/rororido.service
root/root ./usr/share/doc/rororido/rororido.timer
root/root ./usr/share/man/man1/rororido.1.gz"
extracted=$scratch/extracted
dpkg-deb -x "$deb" "$extracted"
packaged=$extracted/usr/bin/rororido
expect_same "packaged --version" "$("$packaged" --version)" "rororido $version
Copyright (C) 2026 the Visitorlist authors
License MIT: <https://opensource.org/licenses/MIT>
This is free software: you are free to change and redistribute it.
There is NO WARRANTY, to the extent permitted by law."
grep -q '^MIT License$' "$src/LICENSE" && grep -q 'the Visitorlist authors' "$src/LICENSE" ||
  fail "LICENSE is not the MIT licence of the Visitorlist authors"
grep -q '^License: Expat$' "$extracted/usr/share/doc/rororido/copyright" ||
  fail "the package's copyright file names no licence"
gzip -dc "$extracted/usr/share/doc/rororido/changelog.gz" | head -1 | grep -qx "rororido ($version) unstable; urgency=medium" ||
  fail "the package's changelog.gz does not open with $version"
grep -q "^Report problems" <<<"$help" || fail "the usage text does not say where to report problems"

echo "== lintian"
# Every error and warning tag fails but spelling-error-in-binary: the
# converter's warning spells "recieve" as it always has.
accepted="spelling-error-in-binary"
# (Its own notes, such as one about running as root, go to its stderr.)
tags=$(lintian --no-cfg --display-level '>=warning' --suppress-tags "$accepted" "$deb" 2>"$scratch/lintian.log") ||
  fail "lintian failed on the package: $tags $(cat "$scratch/lintian.log")"
expect_same "lintian's error and warning tags" "$tags" ""
expect_same "packaged --help" "$("$packaged" --help)" "$help"
gzip -dc "$extracted/usr/share/man/man1/rororido.1.gz" | cmp -s - "$man_page" ||
  fail "the packaged manual page is not the installed one"
expect_same "warnings of the packaged manual page" "$(man --warnings -l "$extracted/usr/share/man/man1/rororido.1.gz" 2>&1 >/dev/null)" ""
run_bulletin "$packaged"

echo "== the crontab line"
cron_line=$(grep -v '^#' "$src/contrib/rororido.crontab" | grep .)
expect_same "crontab lines" "$(wc -l <<<"$cron_line")" 1
read -r _ _ _ _ _ cron_command <<<"$cron_line"
# The command as cron runs it (sh, no terminal), with this BBS and binary.
cron_run() {
  local command=${cron_command//\/srv\/bbs/$1}
  command=${command//\/usr\/bin\/rororido/$packaged}
  sh -c "$command" </dev/null 2>&1
}
"$build/testing/rororido_sample" "$scratch/cron" >/dev/null
mail=$(cron_run "$scratch/cron") || fail "the crontab line failed on a sound BBS"
expect_same "what cron mails after a sound run" "$mail" ""
cmp -s "$scratch/cron/MISC/LOGON1.ANS" "$scratch/reference/MISC/LOGON1.ANS" || fail "the crontab line wrote no bulletin"
grep -q "Done." "$scratch/cron/rororido.log" || fail "the crontab line's log has no progress screen"
# A failed run: cron mails whatever the command printed, here the log.
rm "$scratch/cron/DATA/LASTON.DAT"
mail=$(cron_run "$scratch/cron") || true
grep -q "Runtime error 002" <<<"$mail" || fail "cron mails no run-time error for a missing LASTON.DAT: $mail"

echo "== the systemd units"
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is not installed"
else
  units=$scratch/units
  mkdir "$units"
  printf '[Unit]\nDescription=probe\n[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$units/probe.service"
  if ! probe=$(systemd-analyze verify --man=no "$units/probe.service" 2>&1) || [ -n "$probe" ]; then
    echo "skipped: systemd-analyze verify cannot run here: $probe"
  else
    # The units as installed, the program and its manual page where the
    # package puts them below the extracted folder.
    for unit in rororido.service rororido.timer rororido.path; do
      sed "s|/usr/bin/rororido|$packaged|" "$src/contrib/$unit" >"$units/$unit"
    done
    verify=$(cd "$units" && MANPATH="$extracted/usr/share/man" \
      systemd-analyze verify ./rororido.service ./rororido.timer ./rororido.path 2>&1) ||
      fail "systemd-analyze verify rejects the units"
    expect_same "what systemd-analyze verify says about the units" "$verify" ""
    service=$(grep -v '^#' "$src/contrib/rororido.service")
    for setting in "WorkingDirectory=" "User=rororido" "ProtectSystem=strict" "ReadWritePaths=" \
      "PrivateTmp=yes" "NoNewPrivileges=yes" "ExecStart=/usr/bin/rororido"; do
      grep -q "^$setting" <<<"$service" || fail "rororido.service has no $setting"
    done
    grep -q '^PathChanged=.*/LASTON.DAT$' "$src/contrib/rororido.path" || fail "rororido.path does not watch LASTON.DAT"
    # A burst of calls must not leave either unit failed.
    grep -q '^StartLimitIntervalSec=0$' <<<"$service" || fail "rororido.service has a start limit"
    grep -q '^TriggerLimitIntervalSec=0$' "$src/contrib/rororido.path" || fail "rororido.path has a trigger limit"
  fi
fi

echo "== the scripts on a machine without the compiler and CMake"
if ((EUID == 0)) && ! command -v setpriv >/dev/null; then
  echo "skipped: setpriv is not installed to run them as nobody"
else
  # Only what the scripts themselves use before their check.
  bare=$scratch/bare-bin
  mkdir "$bare"
  for tool in bash dirname sort tr; do ln -s "$(command -v "$tool")" "$bare/$tool"; done
  as_user=()
  ((EUID == 0)) && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  for script in demo.sh test.sh; do
    if message=$("${as_user[@]}" env -i PATH="$bare" "$bare/bash" "$src/scripts/$script" 2>&1 </dev/null); then
      fail "$script went on without the compiler and CMake"
    fi
    last=$(tail -1 <<<"$message")
    for package in cmake g++ make; do
      [[ $last == "  sudo apt-get install "* && "$last " == *" $package "* ]] ||
        fail "$script does not end with the one apt-get line that installs $package: $message"
    done
    [ "$(wc -l <<<"$message")" -eq 2 ] || fail "$script says more than its two lines: $message"
    [[ $script != demo.sh || $last == "  sudo apt-get install cmake g++ make" ]] ||
      fail "demo.sh asks for more than the compiler and CMake"
  done
  [ -e "$src/build-demo" ] || [ -e "$src/build" ] && fail "a script built before its check"
fi

echo "== the demo, the README's first command, from a fresh clone"
git clone -q "$root" "$scratch/demo-src"
if demo=$(TMPDIR=$scratch bash "$scratch/demo-src/scripts/demo.sh" 2>&1 </dev/null); then
  page=$(sed -n 's/^== web page: //p' <<<"$demo")
  [ -n "$page" ] && [ -s "$page" ] || fail "the demo wrote no web page: $demo"
  grep -qF 'Writing MISC\LOGON1.AVT : Done.' <<<"$demo" || fail "the demo's run shows no bulletin written: $demo"
  grep -q "^  cd $(dirname "$page")\$" <<<"$demo" && grep -q "rororido /C " <<<"$demo" &&
    grep -q "last-callers.html in a browser" <<<"$demo" || fail "the demo does not end with what to try next: $demo"
else
  fail "the demo failed: $demo"
fi

if ((failures)); then
  echo "package_test: $failures checks failed" >&2
  exit 1
fi
echo "package_test: passed"
