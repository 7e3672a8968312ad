// The console backends' blocking waits, on standard input or on the clock;
// Break (signals.h) cuts every one of them short.
#pragma once

#include <cstddef>

// Reads what standard input has, waiting up to timeout_ms for it (-1: as
// long as it takes). The bytes read (> 0); 0 when the time ran out first;
// -1 at the end of the input, on a read error, or when Break is pending.
int ReadInputBytes(unsigned char* buf, size_t size, int timeout_ms);

// Sleeps up to ms milliseconds; returns early when Break is pending.
void SleepUnlessBreak(int ms);
