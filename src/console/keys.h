// Key decoding for the terminal: bytes (and a "timed out" event) in, DOS key
// bytes out. Pure; no I/O and no clock: the caller waits KeyWaitMs for the
// next byte and calls KeyTimeout when none came.
#pragma once

#include <cstdint>
#include <string>

#include "console/charset.h"

// How long a lone Esc waits for a following byte before it is the Esc key,
// and how long the rest of a sequence is awaited once ESC [ or ESC O came.
constexpr int kEscapeWaitMs = 100;
constexpr int kSequenceWaitMs = 500;

struct KeyDecoder {
  // The terminal's erase character (VERASE); it arrives as 08, as 7F does.
  uint8_t erase = 0x7F;
  // The locale is not UTF-8: a byte of 80 or more is the code page 437 byte
  // of its glyph in `charset`, or dropped where there is none (or no charset).
  bool ascii = false;
  const Charset* charset = nullptr;

  // kAltEscape: ESC ESC, which is Alt with the key whose sequence may follow.
  enum State { kGround, kEscape, kAltEscape, kSequence, kUtf8 };
  State state = kGround;
  std::string pending;   // the sequence after ESC, or the UTF-8 bytes so far
  bool alt = false;      // the sequence pending came after ESC ESC
  int utf8_left = 0;     // continuation bytes still expected
  bool after_cr = false; // the last byte was CR: a LF right after it belongs to that Enter
};

// Feeds one byte from the terminal; appends the DOS key bytes it completes
// (none, one, or 0 and a scan code) to `keys`.
void KeyFeed(KeyDecoder& decoder, uint8_t byte, std::string& keys);

// No byte came within KeyWaitMs: a pending Esc becomes the Esc key, an
// unfinished sequence or character is dropped.
void KeyTimeout(KeyDecoder& decoder, std::string& keys);

// Milliseconds to wait for the next byte before KeyTimeout, or -1 to wait
// as long as it takes.
int KeyWaitMs(const KeyDecoder& decoder);
