// The console backends' blocking waits, on standard input or on the clock;
// Break (signals.h) cuts every one of them short, and a terminal signal
// wakes them for the backend to act on it.
#pragma once

#include <cstddef>

// Run when the self-pipe woke a wait and Break is not pending (a terminal
// signal came); the wait goes on afterwards.
using WakeHook = void (*)();

// Reads what standard input has, waiting up to timeout_ms for it (-1: as
// long as it takes). The bytes read (> 0); 0 when the time ran out first;
// -1 at the end of the input, on a read error, or when Break is pending.
int ReadInputBytes(unsigned char* buf, size_t size, int timeout_ms, WakeHook on_wake = nullptr);

#ifdef _WIN32
// Waits until `handle` (the console's input) is signalled, up to
// timeout_ms (-1: as long as it takes): 1; 0 when the time ran out first;
// -1 when Break is pending.
int WaitForInputHandle(void* handle, int timeout_ms);
#endif

// Sleeps up to ms milliseconds; returns early when Break is pending.
void SleepUnlessBreak(int ms, WakeHook on_wake = nullptr);
