// The PC keyboard's scan codes, one row per key.
#include "console/pc_keys.h"

#include <string_view>

namespace {

// PC scan codes of each key, plain and with one modifier (0: as plain).
struct ScanCodes {
  uint8_t plain, shift, ctrl, alt;
};
constexpr ScanCodes kScanCodes[] = {
    /* Up */ {0x48, 0, 0x8D, 0x98},     /* Down */ {0x50, 0, 0x91, 0xA0},
    /* Left */ {0x4B, 0, 0x73, 0x9B},   /* Right */ {0x4D, 0, 0x74, 0x9D},
    /* Home */ {0x47, 0, 0x77, 0x97},   /* End */ {0x4F, 0, 0x75, 0x9F},
    /* PgUp */ {0x49, 0, 0x84, 0x99},   /* PgDn */ {0x51, 0, 0x76, 0xA1},
    /* Insert */ {0x52, 0, 0x92, 0xA2}, /* Delete */ {0x53, 0, 0x93, 0xA3},
    /* F1 */ {0x3B, 0x54, 0x5E, 0x68},  /* F2 */ {0x3C, 0x55, 0x5F, 0x69},
    /* F3 */ {0x3D, 0x56, 0x60, 0x6A},  /* F4 */ {0x3E, 0x57, 0x61, 0x6B},
    /* F5 */ {0x3F, 0x58, 0x62, 0x6C},  /* F6 */ {0x40, 0x59, 0x63, 0x6D},
    /* F7 */ {0x41, 0x5A, 0x64, 0x6E},  /* F8 */ {0x42, 0x5B, 0x65, 0x6F},
    /* F9 */ {0x43, 0x5C, 0x66, 0x70},  /* F10 */ {0x44, 0x5D, 0x67, 0x71},
    /* F11 */ {0x85, 0x87, 0x89, 0x8B}, /* F12 */ {0x86, 0x88, 0x8A, 0x8C},
    /* BackTab */ {0x0F, 0, 0, 0},
};

// Each row is a run of keys on the PC keyboard whose scan codes follow one
// another.
struct AltRow {
  std::string_view keys;
  uint8_t first_scan_code;
};
constexpr AltRow kAltTable[] = {
    {"qwertyuiop[]", 0x10}, {"asdfghjkl;'`", 0x1E}, {"\\zxcvbnm,./", 0x2B},
    {"1234567890-=", 0x78},
};

}  // namespace

uint8_t ScanCodeOf(Key key, int modifiers) {
  const ScanCodes& codes = kScanCodes[key];
  if ((modifiers & kAlt) && codes.alt) return codes.alt;
  if ((modifiers & kCtrl) && codes.ctrl) return codes.ctrl;
  if ((modifiers & kShift) && codes.shift) return codes.shift;
  return codes.plain;
}

int AltScanCode(uint8_t ch) {
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<uint8_t>(ch - 'A' + 'a');
  for (const AltRow& row : kAltTable) {
    size_t at = row.keys.find(static_cast<char>(ch));
    if (at != std::string_view::npos) return row.first_scan_code + static_cast<int>(at);
  }
  return -1;
}

void Extended(std::string& keys, uint8_t scan_code) {
  keys += '\0';
  keys += static_cast<char>(scan_code);
}
