# Sourced by the scripts to get what they need on Debian or Ubuntu. A script
# adds the packages it lacks to `need` (with the helpers below or with
# `need+=(package)`), then calls install_needed: as root it installs them
# with apt-get; otherwise it stops at once with the one command that would.
need=()

# need_command COMMAND PACKAGE: PACKAGE when COMMAND is not on the PATH.
need_command() { command -v "$1" >/dev/null || need+=("$2"); }

# The compiler, CMake and libtinfo (terminal descriptions): all that the
# program itself needs.
need_build() {
  need_command cmake cmake
  need_command g++ g++
  need_command make make
  [ -f /usr/include/term.h ] || need+=(libncurses-dev)
}

# The test suites: GoogleTest, tmux for the screens on a real terminal, the
# terminfo entries of the terminals the program meets (ansi.sys, sun,
# vt100-nav ... are in ncurses-term), and the ACL and extended-attribute
# tools for the permissions a rewrite keeps.
need_tests() {
  need_build
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  need_command tmux tmux
  [ -f /usr/share/terminfo/v/vt100-nav ] || need+=(ncurses-term)
  need_command setfacl acl
  need_command setfattr attr
}

# The Windows build and its tests: mingw-w64's compiler with posix threads,
# GoogleTest's source to cross-build, and Wine to run what it builds.
need_windows() {
  need_command cmake cmake
  need_command make make
  need_command x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  need_command wine wine
  [ -x /usr/lib/wine/wine64 ] || need+=(wine64)
  need_command flock util-linux
  # The console's test, in a tmux pane.
  need_command tmux tmux
}

# The fuzz targets: clang and its libFuzzer runtime.
need_fuzz() {
  need_command cmake cmake
  need_command make make
  need_command clang++ clang
  compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
    need+=(libclang-rt-dev)
}

install_needed() {
  ((${#need[@]})) || return 0
  local packages
  packages=$(printf '%s\n' "${need[@]}" | sort -u | tr '\n' ' ')
  packages=${packages% }
  if ((EUID == 0)) && command -v apt-get >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # shellcheck disable=SC2086  # one word per package
    apt-get install -y -q $packages
    return
  fi
  echo "$0 needs $packages; install them (or run it as root) with:" >&2
  echo "  sudo apt-get install $packages" >&2
  exit 1
}
