// The Windows console's key events: what each arrives as, one row per
// event as ReadConsoleInputW gives it.
#include "console/key_events.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/key_bytes.h"

namespace {

constexpr uint32_t kAlt = kLeftAltPressed, kCtrl = kLeftCtrlPressed, kShift = kShiftPressed;
constexpr uint32_t kAltGr = kRightAltPressed | kLeftCtrlPressed;

struct Case {
  const char* name;
  ConsoleKeyEvent event;
  std::string keys;
};

void Check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    std::string keys;
    AppendKeyEvent(c.event, keys);
    EXPECT_EQ(Hex(keys), Hex(c.keys)) << c.name;
  }
}

// Fields: down, repeat, virtual key, scan code, character, state.
TEST(KeyEventsTest, CharactersAsTheirBytes) {
  Check({
      {"a letter", {true, 1, 0x41, 0x1E, u'a', 0}, "a"},
      {"with Shift", {true, 1, 0x41, 0x1E, u'A', kShift}, "A"},
      {"Enter", {true, 1, 0x0D, 0x1C, u'\r', 0}, "\r"},
      {"Backspace", {true, 1, 0x08, 0x0E, u'\b', 0}, "\b"},
      {"Ctrl+Backspace types 7F, as on DOS", {true, 1, 0x08, 0x0E, 0x7F, kCtrl}, "\x7f"},
      {"Esc", {true, 1, 0x1B, 0x01, 0x1B, 0}, "\x1b"},
      {"Tab", {true, 1, 0x09, 0x0F, u'\t', 0}, "\t"},
      {"Ctrl+A", {true, 1, 0x41, 0x1E, 0x01, kCtrl}, "\x01"},
      {"Ctrl+Z types 1A", {true, 1, 0x5A, 0x2C, 0x1A, kCtrl}, "\x1a"},
      {"Ctrl-@ is 0 and 03", {true, 1, 0x32, 0x03, 0, kCtrl}, Ext(0x03)},
      {"a letter of code page 437", {true, 1, 0xDE, 0x28, u'\u00E9', 0}, "\x82"},
      {"a letter code page 437 lacks", {true, 1, 0x45, 0x12, u'\u20AC', kAltGr}, ""},
      {"AltGr types what it shows", {true, 1, 0x51, 0x10, u'@', kAltGr}, "@"},
      {"held down, the repeats", {true, 3, 0x58, 0x2D, u'x', 0}, "xxx"},
      {"a release types nothing", {false, 1, 0x41, 0x1E, u'a', 0}, ""},
      {"a lone Shift types nothing", {true, 1, 0x10, 0x2A, 0, kShift}, ""},
      {"Alt and the keypad's digits: the character, at Alt's release",
       {false, 1, 0x12, 0x38, u'\u00E9', 0}, "\x82"},
  });
}

TEST(KeyEventsTest, ExtendedKeysWithTheirModifiers) {
  Check({
      {"Up", {true, 1, 0x26, 0x48, 0, 0}, Ext(0x48)},
      {"Shift+Up is Up", {true, 1, 0x26, 0x48, 0, kShift}, Ext(0x48)},
      {"Ctrl+Up", {true, 1, 0x26, 0x48, 0, kCtrl}, Ext(0x8D)},
      {"Ctrl+Left", {true, 1, 0x25, 0x4B, 0, kCtrl}, Ext(0x73)},
      {"Delete", {true, 1, 0x2E, 0x53, 0, 0}, Ext(0x53)},
      {"Shift+Tab", {true, 1, 0x09, 0x0F, u'\t', kShift}, Ext(0x0F)},
      {"F1", {true, 1, 0x70, 0x3B, 0, 0}, Ext(0x3B)},
      {"F10", {true, 1, 0x79, 0x44, 0, 0}, Ext(0x44)},
      {"Shift+F1", {true, 1, 0x70, 0x3B, 0, kShift}, Ext(0x54)},
      {"Ctrl+F1", {true, 1, 0x70, 0x3B, 0, kRightCtrlPressed}, Ext(0x5E)},
      {"Alt+F1", {true, 1, 0x70, 0x3B, 0, kAlt}, Ext(0x68)},
      {"F11 arrives as scan code 57", {true, 1, 0x7A, 0x57, 0, 0}, Ext(0x85)},
      {"F12 arrives as scan code 58", {true, 1, 0x7B, 0x58, 0, 0}, Ext(0x86)},
      {"Shift+F12", {true, 1, 0x7B, 0x58, 0, kShift}, Ext(0x88)},
      {"F11 from a console without virtual keys", {true, 1, 0, 0x57, 0, 0}, Ext(0x85)},
  });
}

TEST(KeyEventsTest, AltWithAKey) {
  Check({
      {"Alt+Up", {true, 1, 0x26, 0x48, 0, kAlt}, Ext(0x98)},
      {"Alt+Down", {true, 1, 0x28, 0x50, 0, kAlt}, Ext(0xA0)},
      {"Alt+Left", {true, 1, 0x25, 0x4B, 0, kAlt}, Ext(0x9B)},
      {"Alt+Right", {true, 1, 0x27, 0x4D, 0, kAlt}, Ext(0x9D)},
      {"Alt+Home", {true, 1, 0x24, 0x47, 0, kAlt}, Ext(0x97)},
      {"Alt+End", {true, 1, 0x23, 0x4F, 0, kAlt}, Ext(0x9F)},
      {"Alt+PgUp", {true, 1, 0x21, 0x49, 0, kAlt}, Ext(0x99)},
      {"Alt+PgDn", {true, 1, 0x22, 0x51, 0, kAlt}, Ext(0xA1)},
      {"Alt+Insert", {true, 1, 0x2D, 0x52, 0, kAlt}, Ext(0xA2)},
      {"Alt+Delete", {true, 1, 0x2E, 0x53, 0, kAlt}, Ext(0xA3)},
      {"Alt wins over Ctrl", {true, 1, 0x26, 0x48, 0, kAlt | kRightCtrlPressed}, Ext(0x98)},
      {"Alt+Q", {true, 1, 0x51, 0x10, u'q', kAlt}, Ext(0x10)},
      {"Alt+Shift+M", {true, 1, 0x4D, 0x32, u'M', kAlt | kShift}, Ext(0x32)},
      {"Alt+1", {true, 1, 0x31, 0x02, u'1', kAlt}, Ext(0x78)},
      {"the right Alt alone is Alt", {true, 1, 0x58, 0x2D, u'x', kRightAltPressed}, Ext(0x2D)},
      {"Alt with a key DOS has no code for", {true, 1, 0x0D, 0x1C, u'\r', kAlt}, ""},
  });
}

}  // namespace
