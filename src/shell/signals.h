// Process start-up rules and signals: Break is a flag set by SIGINT, SIGHUP
// and SIGTERM and a byte on a self-pipe, so that a blocked read or sleep
// wakes; fatal signals run the registered cleanups and are raised again.
#pragma once

// Ignores SIGPIPE and SIGXFSZ, opens closed descriptors 0-2 on /dev/null,
// installs the Break and fatal-signal handlers.
void PrepareProcess();

// True once Break is pending.
bool BreakPending();
// Clears the pending Break (the console acts on it once).
void ClearBreak();
// Sets Break as a signal would (tests, end of input).
void RaiseBreak();
// The read end of the self-pipe: readable while Break is pending. -1 before
// PrepareProcess.
int BreakWakeFd();

// Run by the fatal-signal handler, in the order they were added, before the
// signal is raised again: must be async-signal-safe. Adding one twice keeps
// one; a few slots only (the terminal, the temporary files).
using SignalSafeHook = void (*)();
void AddSignalCleanup(SignalSafeHook cleanup);
