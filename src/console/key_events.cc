// One table of the keys the Windows console names by their virtual key.
#include "console/key_events.h"

#include "console/cp437.h"
#include "console/pc_keys.h"

namespace {

constexpr uint16_t kVkTab = 0x09, kVkMenu = 0x12, kVkSpace = 0x20, kVkTwo = 0x32;

struct ExtendedRow {
  uint16_t virtual_key;
  uint16_t scan_code;  // what the keyboard sends, for a console that gives no virtual key
  Key key;
};
constexpr ExtendedRow kExtended[] = {
    {0x26, 0x48, kUp},     {0x28, 0x50, kDown},  {0x25, 0x4B, kLeft},  {0x27, 0x4D, kRight},
    {0x24, 0x47, kHome},   {0x23, 0x4F, kEnd},   {0x21, 0x49, kPgUp},  {0x22, 0x51, kPgDn},
    {0x2D, 0x52, kInsert}, {0x2E, 0x53, kDelete},
    {0x70, 0x3B, kF1},     {0x71, 0x3C, kF2},    {0x72, 0x3D, kF3},    {0x73, 0x3E, kF4},
    {0x74, 0x3F, kF5},     {0x75, 0x40, kF6},    {0x76, 0x41, kF7},    {0x77, 0x42, kF8},
    {0x78, 0x43, kF9},     {0x79, 0x44, kF10},   {0x7A, 0x57, kF11},   {0x7B, 0x58, kF12},
};

const ExtendedRow* FindExtended(const ConsoleKeyEvent& e) {
  for (const ExtendedRow& row : kExtended)
    if (e.virtual_key ? row.virtual_key == e.virtual_key : row.scan_code == e.scan_code)
      return &row;
  return nullptr;
}

int Modifiers(uint32_t state) {
  int m = 0;
  if (state & kShiftPressed) m |= kShift;
  if (state & (kLeftCtrlPressed | kRightCtrlPressed)) m |= kCtrl;
  if (state & (kLeftAltPressed | kRightAltPressed)) m |= kAlt;
  return m;
}

void Character(char16_t ch, std::string& keys) {
  if (ch < 0x80) {
    keys += static_cast<char>(ch);
    return;
  }
  if (int byte = Cp437FromCodePoint(ch); byte >= 0) keys += static_cast<char>(byte);
}

// The bytes of one press.
void Press(const ConsoleKeyEvent& e, std::string& keys) {
  const int modifiers = Modifiers(e.state);
  if (const ExtendedRow* row = FindExtended(e)) return Extended(keys, ScanCodeOf(row->key, modifiers));
  if (e.virtual_key == kVkTab && (modifiers & kShift)) return Extended(keys, ScanCodeOf(kBackTab, 0));
  if (e.character == 0) {
    if ((modifiers & kCtrl) && (e.virtual_key == kVkTwo || e.virtual_key == kVkSpace))
      Extended(keys, 0x03);  // Ctrl-@, as on DOS
    return;
  }
  // AltGr is Ctrl and Alt together, and types the character it shows.
  const bool alt_gr = (modifiers & kAlt) && (modifiers & kCtrl);
  if ((modifiers & kAlt) && !alt_gr) {
    if (e.character < 0x80) {
      if (int code = AltScanCode(static_cast<uint8_t>(e.character)); code >= 0)
        Extended(keys, static_cast<uint8_t>(code));
    }
    return;
  }
  Character(e.character, keys);
}

}  // namespace

void AppendKeyEvent(const ConsoleKeyEvent& event, std::string& keys) {
  if (!event.down) {
    if (event.virtual_key == kVkMenu && event.character != 0) Character(event.character, keys);
    return;
  }
  for (int i = 0; i < (event.repeat ? event.repeat : 1); ++i) Press(event, keys);
}
