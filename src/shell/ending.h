// How a command ends, and the one place that runs a command to its end:
// main, the console probe and the tests all end commands through it.
#pragma once

#include <functional>
#include <string>

struct Ending {
  enum Kind { kReturned, kEnd, kRunError, kBreak } kind = kReturned;
  int code = 0;            // exit code (255 for Break)
  std::string detail;      // RunError's "FILE: reason"
  std::string message;     // RunError's "Runtime error ..." text
};

// Runs the command and gives how it ended: it returned, ended the process
// (EndProcess), failed (RunError, or out of memory as run-time error 203)
// or was broken (Break). Every temporary file of an unfinished replacement
// is removed before it returns.
Ending EndingOf(const std::function<void()>& command);

// The last steps of the process after EndingOf: the console shows the
// run-time error message and is restored, then the detail goes to standard
// error as one line. Gives the exit code: Break's when Break cut the
// console's last output short.
int FinishProcess(const Ending& ending);
