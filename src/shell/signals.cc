// Start-up rules and signal handling. Placeholder.
#include "shell/signals.h"
void PrepareProcess() {}
bool BreakPending() { return false; }
void ClearBreak() {}
void RaiseBreak() {}
int BreakWakeFd() { return -1; }
void SetFatalSignalHook(SignalSafeHook) {}
