// Key decoding for the terminal: bytes (and a "timed out" event) in, DOS key
// bytes out. Pure; no I/O.
#pragma once
