// The one way a command ends: normally, through a run-time error, or by Break.
// Each is an exception that only EndingOf catches, so that every routine above
// the platform layers can simply stop where the process is meant to end.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

// The DOS run-time error codes that the program ends with; any other host
// failure keeps its errno.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kReadPastEnd = 100;
constexpr int kDiskFull = 101;
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;
constexpr int kBadNumber = 106;
constexpr int kWriteProtected = 150;
constexpr int kDriveNotReady = 152;
constexpr int kHardwareFailure = 162;
constexpr int kHeapOverflow = 203;
// Exit code for Break.
constexpr int kBreakExitCode = 255;
// Exit code for a refusal.
constexpr int kRefusalExitCode = 1;

// The caller's place in the program, which every failing operation names.
using Where = std::source_location;

// Where a failing call stands in the program: two numbers shown as
// XXXX:XXXX, the same on every run.
struct Place {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

Place PlaceOf(const std::source_location& where);

// Thrown by EndProcess: the command finished with this exit code.
struct ProcessEnd {
  int code = 0;
};

// Thrown by RunError. `detail` names the file and the host's reason, for the
// line on standard error.
struct RunErrorEnd {
  int code = 0;
  Place place;
  std::string detail;
};

// Thrown by Refuse: the command line or the environment asks for something
// that cannot be done, found before any file is opened. `reason` is the
// line for standard error.
struct RefusalEnd {
  std::string reason;
};

// Thrown by the console when Break (Ctrl-C, SIGTERM, SIGHUP, end of input) is
// acted on; the console has already shown "^C" and ended the line.
struct BreakEnd {};

[[noreturn]] void EndProcess(int code);

// Ends the process with kRefusalExitCode and `reason` on standard error.
[[noreturn]] void Refuse(std::string reason);

// A line for standard error that the process writes when it ends, after
// the screen, whatever the ending: what a run chose that its screen does
// not show. TakeNotes gives them in order and forgets them.
void NoteForStandardError(std::string text);
// The same, but written only should the command end with a run-time error:
// what the run chose that may explain the failure, and that a run that
// went well keeps quiet about.
void NoteIfRunFails(std::string text);
// The notes in order, those of NoteIfRunFails only when `run_failed`.
std::vector<std::string> TakeNotes(bool run_failed);

// The current folder as the host names it; empty when it cannot be found.
std::string CurrentFolder();

// A host path as the diagnostics name it: a relative one joined to the
// current folder, its "." and empty pieces dropped, so that a log says
// which file was tried wherever the run was started from. As it is when it
// is absolute or empty, or when the current folder cannot be found.
std::string AbsolutePath(std::string_view host_path);

// A host path as the diagnostics show it: AbsolutePath's, written as the
// host's own messages write paths (on Windows with "\\").
std::string ShownPath(std::string_view host_path);
// Ends the process with run-time error `code`. `detail` is "FILE: reason".
[[noreturn]] void RunError(int code, std::string detail,
                           std::source_location where = std::source_location::current());

// RunError for a failure on `path`, with the detail "PATH: reason", the
// path made absolute.
[[noreturn]] void RunErrorOn(int code, std::string_view path, std::string_view reason,
                             std::source_location where = std::source_location::current());

// Maps a host errno onto a run-time error code. For ENOENT the code depends
// on whether the directory above `path` exists (2) or not (3).
int CodeForErrno(int err, std::string_view path);

// RunError for a failed host call on `path`; the reason is strerror(err).
[[noreturn]] void RunErrorForErrno(int err, std::string_view path,
                                   std::source_location where = std::source_location::current());

// Runs `operation`; the detail of a run-time error it ends with is led by
// `label` and ": ", so that the line names what the failing file is for
// (the setting its path came from). An empty label adds nothing.
template <typename Operation>
decltype(auto) Labelled(const std::string& label, Operation&& operation) {
  if (label.empty()) return operation();
  try {
    return operation();
  } catch (RunErrorEnd& e) {
    e.detail.insert(0, label + ": ");
    throw;
  }
}

// "Runtime error NNN at XXXX:XXXX." followed by CR LF.
std::string RunErrorMessage(int code, Place place);

// Bytes below 20h and 7Fh as \xNN, for one line on standard error.
std::string EscapeForLog(std::string_view text);
