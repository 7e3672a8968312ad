// Process start-up rules and signals: Break is a flag set by SIGINT, SIGHUP
// and SIGTERM and a byte on a self-pipe, so that a blocked read or sleep
// wakes; so are a terminal's stop, continue and resize; fatal signals run
// the registered cleanups and are raised again.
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
// How a pending Break is acted on where no console operation comes next
// (the file layer's waits): the console registers how it shows Break, so
// that the layers below it need not know it. The action ends the run.
using BreakAction = void (*)();
void SetBreakAction(BreakAction action);
// Acts on a pending Break now: the registered action, or else the run ends
// by Break unseen.
void ActOnBreak();
// The read end of the self-pipe: readable while Break is pending, or once a
// terminal signal came. -1 before PrepareProcess.
int BreakWakeFd();
// Empties the self-pipe after a wake-up that was not Break; a Break that
// comes meanwhile stays pending.
void ClearWake();
#ifdef _WIN32
// Windows has no self-pipe: an event, set while Break is pending.
void* BreakWakeEvent();
#endif

// SIGTSTP, SIGCONT and SIGWINCH, caught while a console backend on a
// terminal watches them (each watcher unwatches once; the last one puts the
// default actions back). A continue cancels a stop not yet acted on.
enum TerminalSignal : unsigned { kTerminalStop = 1, kTerminalContinue = 2, kTerminalResize = 4 };
void WatchTerminalSignals();
void UnwatchTerminalSignals();
// The terminal signals that came since the last call, as a mask.
unsigned TakeTerminalSignals();
// Stops the process as SIGTSTP's default action does; returns once it is
// continued (at once in an orphaned process group, which may not stop).
void StopAsSigtstp();

// Run by the fatal-signal handler, in the order they were added, before the
// signal is raised again: must be async-signal-safe. Adding one twice keeps
// one; a few slots only (the terminal, the temporary files).
using SignalSafeHook = void (*)();
void AddSignalCleanup(SignalSafeHook cleanup);
