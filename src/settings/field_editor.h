// The one-line field editor: the system's only text input.
#pragma once

#include <cstdint>
#include <string>

// Edits `value` in place in a field of `width` cells that begins at the
// cursor, written in the current colour. Enter keeps the text without its
// trailing blanks (up to the last cell of the field); Esc leaves it empty.
// True for Enter, false for Esc.
// Keys: Backspace, Delete, Left, Right, Insert (insert mode at the start of
// every call); other extended keys only redraw, and the byte 1A (Ctrl-Z),
// which would end the settings file, is not taken. The value never grows past
// 255 characters, and the cursor stays where it was when the edit ended.
bool EditField(std::string& value, uint8_t width);
