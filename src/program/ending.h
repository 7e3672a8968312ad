// How a command ends, and the one place that runs a command to its end:
// main, the console probe and the tests all end commands through it.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Ending {
  enum Kind { kReturned, kEnd, kRunError, kBreak, kRefused } kind = kReturned;
  int code = 0;            // exit code (255 for Break)
  std::string detail;      // RunError's "FILE: reason", a refusal's reason
  std::string message;     // RunError's "Runtime error ..." text
  std::vector<std::string> notes;  // NoteForStandardError's; NoteIfRunFails's on failure
};

// Runs the command and gives how it ended: it returned, ended the process
// (EndProcess), failed (RunError, or out of memory as run-time error 203),
// was refused (Refuse) or was broken (Break). Every temporary file of an
// unfinished replacement is removed before it returns.
Ending EndingOf(const std::function<void()>& command);

// The last steps of the process after EndingOf: the console shows the
// run-time error message and is restored, then the notes and the detail go
// to standard error, one line each. Gives the exit code: Break's when Break
// cut the console's last output short.
int FinishProcess(const Ending& ending);
