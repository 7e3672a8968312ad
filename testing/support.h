// Helpers shared by the test suites: scratch folders, the test console
// (testing/console.h), commands run in-process, and the real binary run in a
// child process.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "program/ending.h"
#include "testing/console.h"

// Set to "empty" or "defaults" for a suite run again (by CTest) with an
// options file that must change nothing: every scratch folder gets such a
// RORORIDO.OPT as it is made.
constexpr const char* kTestOptionsVariable = "RORORIDO_TEST_OPTIONS";

// A fresh folder under the system's temporary directory that the test runs
// in (the current directory) and that is removed afterwards; with
// kTestOptionsVariable set, holding that RORORIDO.OPT.
class ScratchDir {
 public:
  ScratchDir();
  // Under `base` instead (/dev/shm for tmpfs, say).
  explicit ScratchDir(const std::string& base);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  // Path of a name inside the folder.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
  std::string previous_cwd_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
bool PathExists(const std::string& path);
// Names in a folder, sorted, "." and ".." left out.
std::vector<std::string> ListDir(const std::string& path);
// The name (no folder) under which a rewrite in place of the file `target`
// keeps its new content beside it.
std::string RecoveryName(const std::string& target);

// Row y (1..25) of a screen as code page 437 bytes, trailing blanks cut.
std::string TrimmedRow(const Screen& screen, int y);
std::string TrimmedRow(int y);  // of the console's screen
// Rows 1 to the last non-blank one, each trimmed and ended by LF.
std::string TrimmedRows(const Screen& screen);
std::string TrimmedRows();  // of the console's screen

// Runs fn in-process and ends it as main does (temporary files removed);
// a pending Break is cleared for the next command.
Ending RunCommand(const std::function<void()>& fn);

// The real binary, run in a child process.
struct BinaryRun {
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
};
struct BinaryOptions {
  std::string program;           // empty: the rororido binary
  std::vector<std::string> args;
  std::string input;             // bytes on standard input (a pipe)
  std::string cwd = ".";
  int timeout_ms = 20000;
  long file_size_limit = -1;     // RLIMIT_FSIZE in bytes, -1 for none
  long data_size_limit = -1;     // RLIMIT_DATA in bytes, -1 for none
  // RLIMIT_NOFILE, -1 for none; the child starts with 0-2 open only.
  long open_files_limit = -1;
  // Set: as cron runs a job, `</dev/null >log 2>&1`: standard input is
  // /dev/null and standard output and error both go to this file, made
  // anew; `input`, `out` and `err` are then unused.
  std::string log;
  bool as_nobody = false;        // drop to uid/gid 65534 (needs root)
  // NAME=VALUE settings of the environment. RORORIDO_RECORDS is unset
  // unless given here, so that the caller's own does not leak in.
  std::vector<std::string> env;
};
BinaryRun RunBinary(const BinaryOptions& options);
std::string BinaryPath();
// The binary where the unprivileged user can run it: BinaryPath itself, or,
// when a folder on its way keeps others out (a clone in a folder of mode
// 0700), a copy in a folder of its own, made once and removed at exit.
std::string BinaryPathForNobody();

// A folder of nobody's own (uid 65534), made once (as root) and removed at
// exit: XDG_STATE_HOME for the program run as nobody, whose state folder
// is then in it.
std::string NobodyStateHome();

// True when the tests run as root (some permission cases need a non-root
// user, which RunBinary's as_nobody gives).
bool RunningAsRoot();
