// The Windows console's key events as DOS key bytes. Pure, and built on
// every host, so that its table is tested on Linux too.
#pragma once

#include <cstdint>
#include <string>

// One KEY_EVENT_RECORD of ReadConsoleInputW, field by field.
struct ConsoleKeyEvent {
  bool down = true;
  uint16_t repeat = 1;
  uint16_t virtual_key = 0;  // VK_*; 0 where the console does not say
  uint16_t scan_code = 0;    // the keyboard's own
  char16_t character = 0;    // what the key types in UTF-16, 0 for none
  uint32_t state = 0;        // dwControlKeyState
};

// The bits of the state that DOS sees, as wincon.h has them.
constexpr uint32_t kRightAltPressed = 0x01, kLeftAltPressed = 0x02, kRightCtrlPressed = 0x04,
                   kLeftCtrlPressed = 0x08, kShiftPressed = 0x10;

// Appends the DOS key bytes of the event, once per repeat: a key that DOS
// gives a scan code (arrows, the editing keys, F1-F12, Shift+Tab) as 0 and
// its code with the state's modifiers; Alt with a character's key as 0 and
// that key's code; a character as its code page 437 byte (dropped where
// code page 437 lacks it), AltGr's included; Ctrl-@ as 0 and 03. A release
// types nothing, but the character that Alt and the keypad's digits made.
void AppendKeyEvent(const ConsoleKeyEvent& event, std::string& keys);
