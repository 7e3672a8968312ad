// Start-up rules and Break on Windows. Ctrl-C, Ctrl-Break and a console
// that closes reach SetConsoleCtrlHandler's handler on a thread of its
// own: it sets the flag and signals an event that every wait waits on. A
// crash or an abort runs the cleanups first. Windows has no terminal
// signals: a console's resize comes among its input events.
#include "base/signals.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> g_break{false};
HANDLE g_wake = nullptr;  // manual reset: set while Break is pending
constexpr int kCleanupSlots = 4;
std::atomic<SignalSafeHook> g_cleanups[kCleanupSlots] = {};

void RunCleanups() {
  for (auto& cleanup : g_cleanups)
    if (SignalSafeHook hook = cleanup.load()) hook();
}

BOOL WINAPI OnControl(DWORD event) {
  RaiseBreak();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The console closes, or the session ends: as SIGHUP, Break ends the run.
  // Windows ends the process once this returns, so it waits for the run to
  // end it first (Windows gives up waiting after a few seconds).
  Sleep(INFINITE);
  return TRUE;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RunCleanups();
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int sig) {
  RunCleanups();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// A descriptor 0-2 that is not open takes NUL, so that no file the program
// opens ever lands on it; all three pass bytes as they are.
void PrepareStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) == -1) {
      int opened = _open("NUL", _O_RDWR | _O_BINARY);
      if (opened != fd && opened >= 0) {
        _dup2(opened, fd);
        _close(opened);
      }
    }
    _setmode(fd, _O_BINARY);
  }
}

}  // namespace

void PrepareProcess() {
  PrepareStandardDescriptors();
  if (!g_wake) g_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A process started in a new process group has Ctrl-C turned off.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnControl, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
  std::signal(SIGABRT, OnAbort);
}

bool BreakPending() { return g_break.load(); }

void ClearBreak() {
  g_break = false;
  ClearWake();
}

void ClearWake() {
  if (g_wake && !g_break.load()) ResetEvent(g_wake);
}

void RaiseBreak() {
  g_break = true;
  if (g_wake) SetEvent(g_wake);
}

void* BreakWakeEvent() { return g_wake; }

int BreakWakeFd() { return -1; }

void WatchTerminalSignals() {}
void UnwatchTerminalSignals() {}
unsigned TakeTerminalSignals() { return 0; }
void StopAsSigtstp() {}

void AddSignalCleanup(SignalSafeHook cleanup) {
  for (auto& slot : g_cleanups) {
    SignalSafeHook held = slot.load();
    if (held == cleanup) return;
    if (!held) {
      slot = cleanup;
      return;
    }
  }
}
