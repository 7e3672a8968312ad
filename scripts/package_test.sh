#!/usr/bin/env bash
# The install and the Debian package as a packager and a sysop meet them,
# from a fresh clone of the committed HEAD: a release build with neither the
# test suites nor GoogleTest, `cmake --install` into scratch prefixes (and
# with DESTDIR), `cpack -G DEB` checked by lintian and hardening-check, the
# package extracted and run, installed into and purged from a scratch root,
# the manual page, the crontab line, the systemd units (and, where systemd
# runs, a run under the service's settings), the packager's variables, and
# the scripts' message on a machine that lacks what they need. Prints each
# failed check; exit 1 if any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/needs.sh
need_build
need_command git git
need_command dpkg-deb dpkg
need_command man man-db
need_command lintian lintian
need_command hardening-check devscripts
install_needed
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rororido-package.XXXXXX")
# cleanup COMMAND...: one more thing to undo when the script ends, newest
# first.
undo=('rm -rf "$scratch"')
cleanup() { undo=("$*" "${undo[@]}"); }
trap 'for step in "${undo[@]}"; do eval "$step" || true; done' EXIT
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

# The README's pages, as the package installs them beside it.
pages=$(cd "$src/docs" && ls ./*.md | sed 's|^\./||' | LC_ALL=C sort)
[ -n "$pages" ] || fail "docs/ has no page"
units="rororido.path rororido.service rororido.timer"
# The contact the package names when the packager sets none.
default_contact="Visitorlist team <visitorlist@example.org>"
# Every installed file for a prefix P, as `cmake --install` is to put them.
installed_files=$({
  echo bin/rororido
  for unit in $units; do echo "lib/systemd/system/$unit"; done
  echo lib/sysusers.d/rororido.conf
  for doc in README.md changelog copyright rororido.crontab; do echo "share/doc/rororido/$doc"; done
  for page in $pages; do echo "share/doc/rororido/docs/$page"; done
  echo share/man/man1/rororido.1
  echo share/rororido/export.schema.json
} | LC_ALL=C sort)

# check_installed DIR PREFIX: the files under DIR, installed for PREFIX
# (DIR itself, or its place under DESTDIR), their bytes, modes and the
# binary.
check_installed() {
  local p=$1 prefix=$2
  expect_same "files installed under $p" "$(files_under "$p")" "$installed_files"
  for doc in README.md packaging/copyright contrib/rororido.crontab; do
    cmp -s "$src/$doc" "$p/share/doc/rororido/${doc#*/}" || fail "$p: ${doc} differs from the source"
  done
  for page in $pages; do
    cmp -s "$src/docs/$page" "$p/share/doc/rororido/docs/$page" || fail "$p: docs/$page differs from the source"
  done
  sed "s/@RORORIDO_CONTACT@/$default_contact/" "$src/packaging/changelog.in" |
    cmp -s - "$p/share/doc/rororido/changelog" || fail "$p: the changelog is not the source signed by $default_contact"
  sed "s/@PROJECT_VERSION@/$version/g" "$src/doc/rororido.1.in" | cmp -s - "$p/share/man/man1/rororido.1" ||
    fail "$p: the manual page is not the source with the version put in"
  cmp -s "$src/doc/export.schema.json" "$p/share/rororido/export.schema.json" ||
    fail "$p: share/rororido/export.schema.json is not doc/export.schema.json"
  cmp -s "$src/contrib/rororido.sysusers" "$p/lib/sysusers.d/rororido.conf" ||
    fail "$p: sysusers.d/rororido.conf is not contrib/rororido.sysusers"
  # The units name the program where this install put it.
  for unit in $units; do
    sed "s|^ExecStart=/usr/bin/rororido|ExecStart=$prefix/bin/rororido|" "$src/contrib/$unit" |
      cmp -s - "$p/lib/systemd/system/$unit" || fail "$p: $unit is not the source with ExecStart=$prefix/bin/rororido"
  done
  expect_same "$p: mode of the binary" "$(stat -c %a "$p/bin/rororido")" 755
  if command -v readelf >/dev/null; then
    readelf -S "$p/bin/rororido" | grep -q '\.symtab' && fail "$p/bin/rororido is not stripped"
    readelf -S "$p/bin/rororido" | grep -q '\.comment' && fail "$p/bin/rororido keeps its .comment section"
    readelf -S "$build/rororido" | grep -q '\.symtab' || fail "the build folder's binary was stripped too"
  fi
  expect_same "$p: --version" "$("$p/bin/rororido" --version | head -1)" "rororido $version"
}

echo "== cmake --install"
logged cmake --install "$build" --prefix "$scratch/prefix" || exit 1
check_installed "$scratch/prefix" "$scratch/prefix"
DESTDIR="$scratch/stage" logged cmake --install "$build" --prefix /usr/local
check_installed "$scratch/stage/usr/local" /usr/local
expect_same "DESTDIR holds only the prefix" "$(ls "$scratch/stage")" usr
logged cmake -S "$src" -B "$build" -DCMAKE_INSTALL_PREFIX="$scratch/configured"
logged cmake --install "$build"
check_installed "$scratch/configured" "$scratch/configured"

echo "== the manual page"
man_page=$scratch/prefix/share/man/man1/rororido.1
man_warnings=$(man --warnings -l "$man_page" 2>&1 >/dev/null) || fail "man -l failed"
expect_same "warnings of man --warnings -l" "$man_warnings" ""
manual=$(MANWIDTH=80 man -l "$man_page" 2>/dev/null)
# No name is ever hyphenated across lines, at any width a terminal may have.
names_at_80=$(grep -o 'RORORIDO\.CFG' <<<"$manual" | wc -l)
hyphenating=() breaking=()
for width in $(seq 40 120); do
  text=$(MANWIDTH=$width man -l "$man_page" 2>/dev/null)
  grep -qE '[^ ]‐$' <<<"$text" && hyphenating+=("$width: $(grep -m1 -E '[^ ]‐$' <<<"$text")")
  (($(grep -o 'RORORIDO\.CFG' <<<"$text" | wc -l) == names_at_80)) || breaking+=("$width")
done
((${#hyphenating[@]} == 0)) || fail "the manual hyphenates at ${#hyphenating[@]} widths, first at ${hyphenating[0]}"
((${#breaking[@]} == 0)) || fail "the manual breaks RORORIDO.CFG at MANWIDTH ${breaking[*]}"
for section in NAME SYNOPSIS DESCRIPTION COMMANDS SETTINGS "OPTIONS FILE" FILES "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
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
# deps_of DEB: the names its Depends gives, sorted, without versions.
deps_of() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/ *(.*//; s/^ *//' | LC_ALL=C sort | tr '\n' ' '; }
# What dpkg-shlibdeps found the program linked with: the C++ runtime
# dynamically, as distributions link it, and nothing beyond libtinfo.
expect_same "package depends on" "$(deps_of "$deb")" "libc6 libgcc-s1 libstdc++6 libtinfo6 "
[[ $(dpkg-deb -f "$deb" Maintainer) =~ ^.+\ \<.+@.+\>$ ]] || fail "package maintainer is not 'Name <address>'"
expect_same "package maintainer by default" "$(dpkg-deb -f "$deb" Maintainer)" "$default_contact"
expect_same "package homepage by default" "$(dpkg-deb -f "$deb" Homepage)" ""
[ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ] || fail "package has no long description"
# Debian policy: documents above 4 KB gzipped, the copyright file never.
doc_entry() {
  local size
  size=$(stat -c %s "$1")
  if ((size > 4096)); then echo "root/root ./usr/share/doc/rororido/$2.gz"; else echo "root/root ./usr/share/doc/rororido/$2"; fi
}
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $2, $6 }' | LC_ALL=C sort)
expected_contents=$({
  echo "root/root ./usr/bin/rororido"
  for unit in $units; do echo "root/root ./usr/lib/systemd/system/$unit"; done
  echo "root/root ./usr/lib/sysusers.d/rororido.conf"
  doc_entry "$src/README.md" README.md
  echo "root/root ./usr/share/doc/rororido/changelog.gz"
  echo "root/root ./usr/share/doc/rororido/copyright"
  for page in $pages; do doc_entry "$src/docs/$page" "docs/$page"; done
  echo "root/root ./usr/share/doc/rororido/rororido.crontab"
  echo "root/root ./usr/share/man/man1/rororido.1.gz"
  echo "root/root ./usr/share/rororido/export.schema.json"
} | LC_ALL=C sort)
expect_same "package contents" "$contents" "$expected_contents"
expect_same "maintainer scripts" "$(dpkg-deb -I "$deb" | awk '$NF ~ /^#!/ { print $(NF-1) }' | LC_ALL=C sort | tr '\n' ' ')" \
  "postinst postrm prerm "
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
gzip -dc "$extracted/usr/share/doc/rororido/README.md.gz" | cmp -s - "$src/README.md" ||
  fail "the package's README.md.gz is not the README"
# The binary's NEEDED libraries, as `ldd` resolves them.
ldd "$packaged" | grep -q 'libstdc++\.so' || fail "the packaged binary does not link libstdc++: $(ldd "$packaged")"
hardening=$(hardening-check --nocfprotection "$packaged" 2>&1) ||
  fail "hardening-check --nocfprotection fails on the packaged binary: $hardening"
grep -q "^Report problems" <<<"$help" || fail "the usage text does not say where to report problems"

echo "== lintian"
# Every tag fails, informational and pedantic ones too, but
# spelling-error-in-binary: the converter's warning spells "recieve" as it
# always has.
accepted="spelling-error-in-binary"
# (Its own notes, such as one about running as root, go to its stderr.)
tags=$(lintian --no-cfg -I -E --pedantic --suppress-tags "$accepted" "$deb" 2>"$scratch/lintian.log") ||
  fail "lintian failed on the package: $tags $(cat "$scratch/lintian.log")"
expect_same "lintian's tags" "$tags" ""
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
# A folder that is not there: the shell's complaint alone, no stray log.
mail=$(cron_run "$scratch/no-such-bbs") && fail "the crontab line succeeded without its folder"
[[ $mail == *"can't cd"* && $mail != *cat:* ]] || fail "cron mails more than the failed cd: $mail"

echo "== the systemd units"
packaged_units=$extracted/usr/lib/systemd/system
service=$(grep -v '^#' "$packaged_units/rororido.service")
for setting in "WorkingDirectory=" "User=rororido" "ProtectSystem=strict" "ReadWritePaths=" \
  "PrivateTmp=yes" "NoNewPrivileges=yes" "ExecStart=/usr/bin/rororido" "StandardOutput=null" \
  "StandardError=journal" "StateDirectory=rororido"; do
  grep -qx "$setting.*" <<<"$service" || fail "the packaged rororido.service has no $setting"
done
grep -q '^PathChanged=.*/LASTON.DAT$' "$packaged_units/rororido.path" || fail "rororido.path does not watch LASTON.DAT"
# A burst of calls must not leave either unit failed.
grep -q '^StartLimitIntervalSec=0$' <<<"$service" || fail "rororido.service has a start limit"
grep -q '^TriggerLimitIntervalSec=0$' "$packaged_units/rororido.path" || fail "rororido.path has a trigger limit"
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is not installed"
else
  unit_dir=$scratch/units
  mkdir "$unit_dir"
  printf '[Unit]\nDescription=probe\n[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$unit_dir/probe.service"
  if ! probe=$(systemd-analyze verify --man=no "$unit_dir/probe.service" 2>&1) || [ -n "$probe" ]; then
    echo "skipped: systemd-analyze verify cannot run here: $probe"
  else
    # The packaged units, the program and its manual page where the
    # package puts them below the extracted folder.
    for unit in $units; do
      sed "s|^ExecStart=/usr/bin/rororido|ExecStart=$packaged|" "$packaged_units/$unit" >"$unit_dir/$unit"
    done
    verify=$(cd "$unit_dir" && MANPATH="$extracted/usr/share/man" \
      systemd-analyze verify ./rororido.service ./rororido.timer ./rororido.path 2>&1) ||
      fail "systemd-analyze verify rejects the units"
    expect_same "what systemd-analyze verify says about the units" "$verify" ""
  fi
fi

echo "== the package installed and purged"
# Into a scratch root, the maintainer scripts run outside a chroot with
# DPKG_ROOT set, so that the machine's own users and units stay as they are.
if ((EUID != 0)); then
  echo "skipped: dpkg installs only as root"
elif ! command -v systemd-sysusers >/dev/null || ! command -v systemctl >/dev/null; then
  echo "skipped: systemd-sysusers or systemctl is not installed"
else
  droot=$scratch/root
  mkdir -p "$droot/var/lib/dpkg/info" "$droot/var/lib/dpkg/updates" "$droot/etc"
  : >"$droot/var/lib/dpkg/status"
  : >"$droot/var/lib/dpkg/available"
  # The files of a root, but those dpkg keeps for itself.
  root_files() { (cd "$droot" && find . \( -type f -o -type l \) -printf '%P\n' | { grep -v '^var/lib/dpkg/' || true; } | LC_ALL=C sort); }
  before=$(root_files)
  dpkg_root() { logged dpkg --root="$droot" --force-script-chrootless --force-depends "$@"; }
  if dpkg_root -i "$deb"; then
    user=$(grep '^rororido:' "$droot/etc/passwd") || fail "the package's postinst made no user rororido"
    IFS=: read -r _ _ uid _ _ home shell <<<"$user"
    ((uid > 0 && uid < 1000)) || fail "rororido is no system user: $user"
    expect_same "the user's home and shell" "$home $shell" "/ /usr/sbin/nologin"
    for file in usr/bin/rororido usr/lib/systemd/system/rororido.service usr/lib/sysusers.d/rororido.conf; do
      [ -f "$droot/$file" ] || fail "dpkg -i installed no $file"
    done
    # The units as the sysop enables them, and a run's state folder.
    logged systemctl --root="$droot" enable rororido.path rororido.timer
    mkdir -p "$droot/var/lib/rororido"
    echo recovery >"$droot/var/lib/rororido/LOGON1.ANS.recovery"
    dpkg_root -P rororido
    added=$(comm -13 <(echo "$before") <(root_files) | grep -vxE 'etc/(passwd|group|shadow|gshadow|\.pwd\.lock)' || true)
    expect_same "files left after dpkg -P" "$added" ""
    grep -q '^rororido:' "$droot/etc/passwd" || fail "dpkg -P removed the system user"
  fi
fi

echo "== a run under the service's settings"
if ((EUID != 0)) || [ ! -d /run/systemd/system ]; then
  echo "skipped: systemd is not running here (or not as root)"
else
  # The packaged service with a BBS of its own, outside /tmp (which
  # PrivateTmp= hides) and /home, run as nobody.
  place=$(mktemp -d /run/rororido-package.XXXXXX)
  cleanup 'rm -rf "$place"'
  chmod 755 "$place"
  cp "$packaged" "$place/rororido"
  "$build/testing/rororido_sample" "$place/bbs" >/dev/null
  chown -R nobody "$place/bbs/MISC"
  chmod -R a+rX "$place/bbs"
  unit=rororido-package-$$.service
  sed -e "s|^ExecStart=.*|ExecStart=$place/rororido|" -e "s|^User=.*|User=nobody|" \
    -e "s|^WorkingDirectory=.*|WorkingDirectory=$place/bbs|" -e "s|^ReadWritePaths=.*|ReadWritePaths=$place/bbs/MISC|" \
    -e "s|^StateDirectory=.*|StateDirectory=rororido-package-$$|" \
    "$packaged_units/rororido.service" >"/run/systemd/system/$unit"
  cleanup "rm -f /run/systemd/system/$unit; rm -rf /var/lib/rororido-package-$$; systemctl daemon-reload"
  cleanup "systemctl reset-failed $unit"
  systemctl daemon-reload
  # journal_of: what the run wrote to the journal itself, without systemd's
  # own lines about the unit.
  journal_of() { journalctl --sync >/dev/null 2>&1 || true; journalctl -q -o cat "_SYSTEMD_UNIT=$unit" 2>/dev/null || true; }
  systemctl start "$unit" || fail "a sound run under the service's settings failed: $(systemctl status "$unit" 2>&1)"
  cmp -s "$place/bbs/MISC/LOGON1.ANS" "$scratch/reference/MISC/LOGON1.ANS" || fail "the service wrote no bulletin"
  expect_same "what a sound run puts in the journal" "$(journal_of)" ""
  rm "$place/bbs/DATA/LASTON.DAT"
  systemctl start "$unit" && fail "the service succeeded without LASTON.DAT"
  expect_same "the failed run's exit status" "$(systemctl show -P ExecMainStatus "$unit")" 2
  logged_error=$(journal_of)
  [[ $logged_error == *"LASTON.DAT: No such file or directory"* && $logged_error != *"Runtime error"* ]] ||
    fail "the journal holds more or less than the failure's line: $logged_error"
fi

echo "== --check as the service's user, and the paths it prints"
"$build/testing/rororido_sample" "$scratch/spelled" >/dev/null
mv "$scratch/spelled/MISC" "$scratch/spelled/Misc"
mv "$scratch/spelled/DATA" "$scratch/spelled/Data"
(cd "$scratch/spelled" && "$packaged" </dev/null >/dev/null) || fail "a run over Misc/ and Data/ failed"
check=$(cd "$scratch/spelled" && "$packaged" --check) || fail "--check found something over Misc/ and Data/: $check"
grep -q " $scratch/spelled/Misc/LOGON1\.ANS: there; replaced by rename$" <<<"$check" && grep -q " $scratch/spelled/Data/LASTON\.DAT: there" <<<"$check" ||
  fail "--check does not print the paths as spelled on disk: $check"
if ((EUID != 0)) || ! command -v runuser >/dev/null; then
  echo "skipped: runuser needs root"
else
  chmod -R a+rX "$scratch/spelled"
  chown -R nobody "$scratch/spelled/Misc"
  # nobody's shell is nologin, as the service's user's is.
  check=$(cd "$scratch/spelled" && runuser -u nobody -- "$packaged" --check 2>&1) ||
    fail "runuser -u nobody -- rororido --check failed: $check"
  [ "$(tail -1 <<<"$check")" == "nothing found" ] || fail "--check as nobody found something: $check"
fi

echo "== the packager's variables, and the C++ runtime linked in"
logged cmake -S "$src" -B "$build" -DRORORIDO_CONTACT="Pat Packager <pat@example.net>" \
  -DRORORIDO_HOMEPAGE=https://example.net/rororido -DRORORIDO_STATIC_RUNTIME=ON || exit 1
logged cmake --build "$build" -j"$jobs" --target rororido || exit 1
rm -f "$build"/*.deb
(cd "$build" && logged cpack -G DEB) || exit 1
deb=$(ls "$build"/*.deb | head -1)
expect_same "package maintainer as set" "$(dpkg-deb -f "$deb" Maintainer)" "Pat Packager <pat@example.net>"
expect_same "package homepage as set" "$(dpkg-deb -f "$deb" Homepage)" https://example.net/rororido
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/rororido/changelog.gz | gzip -dc |
  grep -q '^ -- Pat Packager <pat@example.net>  ' || fail "the change log is not signed by the packager"
expect_same "package depends on, the runtime linked in" "$(deps_of "$deb")" "libc6 libtinfo6 "
readelf -d "$build/rororido" | grep -qE 'NEEDED.*(libstdc\+\+|libgcc_s)' &&
  fail "RORORIDO_STATIC_RUNTIME=ON still links the C++ runtime dynamically"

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
  grep -q "^  RORORIDO.OPT HideNames: leaves out 1 of the 10 rows" <<<"$demo" &&
    grep -q "^ *12 .* Sysop .* Local *Local\$" <<<"$demo" || fail "the demo does not say what HideNames=Sysop changes: $demo"
else
  fail "the demo failed: $demo"
fi

if ((failures)); then
  echo "package_test: $failures checks failed" >&2
  exit 1
fi
echo "package_test: passed"
