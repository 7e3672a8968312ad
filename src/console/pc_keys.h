// The PC keyboard's DOS key codes: each key that types 0 and a scan code,
// plain and with Shift, Ctrl or Alt, and Alt with a character's key. The
// terminal's key decoder and the Windows console's key events share them.
#pragma once

#include <cstdint>
#include <string>

enum Modifier : uint8_t { kShift = 1, kAlt = 2, kCtrl = 4 };

enum Key : uint8_t {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kInsert, kDelete,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kBackTab,
  kCharacter,  // no scan code: the terminal's keypad in application mode types a character
};

// The scan code of `key` (not kCharacter) with `modifiers`, as the PC
// keyboard gives it: Alt wins over Ctrl, Ctrl over Shift, and a modifier
// the key has no code for is left out.
uint8_t ScanCodeOf(Key key, int modifiers);

// The scan code of Alt with the key of `ch` (a letter in either case, a
// digit, or punctuation of the main block), or -1 for one without.
int AltScanCode(uint8_t ch);

// Appends an extended key: 0, then the scan code.
void Extended(std::string& keys, uint8_t scan_code);
