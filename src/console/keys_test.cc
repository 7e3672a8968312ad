// Key decoding: what each byte sequence from a terminal arrives as, fed one
// byte at a time, with "no more bytes came" events where a case has them.
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/key_bytes.h"

namespace {

// Marks a point in the input where the wait for the next byte ran out.
constexpr char kTimeout[] = "<timeout>";

// Feeds the pieces byte by byte; kTimeout pieces are timeouts.
std::string Decode(const std::vector<std::string>& pieces, uint8_t erase = 0x7F) {
  KeyDecoder d;
  d.erase = erase;
  std::string keys;
  for (const std::string& piece : pieces) {
    if (piece == kTimeout) {
      KeyTimeout(d, keys);
      continue;
    }
    for (unsigned char c : piece) KeyFeed(d, c, keys);
  }
  return keys;
}

struct Case {
  const char* name;
  std::vector<std::string> input;
  std::string keys;
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Hex(Decode(c.input)), Hex(c.keys)) << c.name;
}

TEST(KeysTest, BytesThatPassOrChange) {
  Check({
      {"letter", {"a"}, "a"},
      {"digits and punctuation", {"1,.|"}, "1,.|"},
      {"Tab", {"\t"}, "\t"},
      {"Ctrl-Z types 1A", {"\x1a"}, "\x1a"},
      {"Ctrl-\\ types 1C", {"\x1c"}, "\x1c"},
      {"Backspace as 7F", {"\x7f"}, "\b"},
      {"Backspace as 08", {"\b"}, "\b"},
      {"Enter", {"\r"}, "\r"},
      {"a lone LF is Ctrl-J, the byte 0A", {"\n"}, "\n"},
      {"CR LF of newline mode is one Enter", {"\r\n"}, "\r"},
      {"CR LF in two reads", {"\r", "\n"}, "\r"},
      {"two Enters in newline mode", {"\r\n\r\n"}, "\r\r"},
      {"two LFs", {"\n\n"}, "\n\n"},
      {"LF CR", {"\n\r"}, "\n\r"},
      {"CR LF LF: the second LF is Ctrl-J", {"\r\n\n"}, "\r\n"},
      {"two CRs", {"\r\r"}, "\r\r"},
      {"LF after a key after CR", {"\rx\n"}, "\rx\n"},
      {"the LF of Alt+Enter in newline mode", {"\x1b\r\n"}, ""},
      {"LF after Alt+x", {"\x1bx\n"}, Ext(0x2D) + "\n"},
      {"Ctrl-@", {std::string(1, '\0')}, Ext(0x03)},
  });
}

TEST(KeysTest, EraseCharacterOfTheTerminal) {
  EXPECT_EQ(Hex(Decode({"\x08\x7f"}, 0x08)), Hex("\b\b"));
  EXPECT_EQ(Hex(Decode({"\x17x"}, 0x17)), Hex("\bx"));
  // A disabled or printable erase character changes nothing.
  EXPECT_EQ(Hex(Decode({"#"}, '#')), Hex("#"));
  EXPECT_EQ(Hex(Decode({std::string(1, '\0')}, 0)), Hex(Ext(0x03)));
}

TEST(KeysTest, Utf8) {
  Check({
      {"e acute", {"\xC3\xA9"}, "\x82"},
      {"light shade", {"\xE2\x96\x91"}, "\xB0"},
      {"smiley", {"\xE2\x98\xBA"}, "\x01"},
      {"sharp s", {"\xC3\x9F"}, "\xE1"},
      {"euro sign has no byte", {"\xE2\x82\xAC", "x"}, "x"},
      {"emoji has no byte", {"\xF0\x9F\x98\x80", "x"}, "x"},
      {"stray continuation", {"\x80\xBF", "x"}, "x"},
      {"invalid lead", {"\xC0\xFF\xF8", "x"}, "x"},
      {"cut short by a letter", {"\xC3", "a"}, "a"},
      {"cut short by Esc", {"\xE2\x96", "\x1b[A"}, Ext(0x48)},
      {"cut short by a timeout", {"\xC3", kTimeout, "\xA9", "a"}, "a"},
      {"overlong", {"\xE0\x81\x81", "x"}, "x"},
  });
}

// In a locale that is not UTF-8 a byte of 80 or more stands for no key the
// program knows: it is dropped, and the keys around it are kept.
TEST(KeysTest, BytesOf80OrMoreAreDroppedOutsideUtf8) {
  KeyDecoder d;
  d.ascii = true;
  std::string keys;
  for (unsigned char c : std::string("a\xC3\xA9" "b\xE9\x1b[A" "c\x80\xFF\r\n\n")) KeyFeed(d, c, keys);
  EXPECT_EQ(Hex(keys), Hex(std::string("ab\0\x48" "c\r\n", 7)));
}

TEST(KeysTest, EscapeSequences) {
  Check({
      // xterm and VT220 normal mode.
      {"Up", {"\x1b[A"}, Ext(0x48)},
      {"Down", {"\x1b[B"}, Ext(0x50)},
      {"Right", {"\x1b[C"}, Ext(0x4D)},
      {"Left", {"\x1b[D"}, Ext(0x4B)},
      {"Home xterm", {"\x1b[H"}, Ext(0x47)},
      {"End xterm", {"\x1b[F"}, Ext(0x4F)},
      {"Home VT220", {"\x1b[1~"}, Ext(0x47)},
      {"End VT220", {"\x1b[4~"}, Ext(0x4F)},
      {"Insert", {"\x1b[2~"}, Ext(0x52)},
      {"Delete", {"\x1b[3~"}, Ext(0x53)},
      {"PgUp", {"\x1b[5~"}, Ext(0x49)},
      {"PgDn", {"\x1b[6~"}, Ext(0x51)},
      // Application mode.
      {"Up application", {"\x1bOA"}, Ext(0x48)},
      {"Left application", {"\x1bOD"}, Ext(0x4B)},
      {"Home application", {"\x1bOH"}, Ext(0x47)},
      {"End application", {"\x1bOF"}, Ext(0x4F)},
      // rxvt.
      {"Home rxvt", {"\x1b[7~"}, Ext(0x47)},
      {"End rxvt", {"\x1b[8~"}, Ext(0x4F)},
      {"Shift+Up rxvt is Up", {"\x1b[a"}, Ext(0x48)},
      {"Ctrl+Left rxvt", {"\x1bOd"}, Ext(0x73)},
      {"Shift+F11 rxvt", {"\x1b[23$"}, Ext(0x87)},
      {"Ctrl+F1 rxvt", {"\x1b[11^"}, Ext(0x5E)},
      {"Ctrl+Shift+F2 rxvt", {"\x1b[12@"}, Ext(0x5F)},
      {"Shift+F3 rxvt", {"\x1b[25~"}, Ext(0x56)},
      {"Shift+F10 rxvt", {"\x1b[34~"}, Ext(0x5D)},
      // Function keys.
      {"F1 VT100", {"\x1bOP"}, Ext(0x3B)},
      {"F4 VT100", {"\x1bOS"}, Ext(0x3E)},
      {"F1 VT220", {"\x1b[11~"}, Ext(0x3B)},
      {"F5", {"\x1b[15~"}, Ext(0x3F)},
      {"F6", {"\x1b[17~"}, Ext(0x40)},
      {"F10", {"\x1b[21~"}, Ext(0x44)},
      {"F11", {"\x1b[23~"}, Ext(0x85)},
      {"F12", {"\x1b[24~"}, Ext(0x86)},
      {"F1 Linux console", {"\x1b[[A"}, Ext(0x3B)},
      {"F5 Linux console", {"\x1b[[E"}, Ext(0x3F)},
      // Modifier parameter 1 + Shift + 2 Alt + 4 Ctrl.
      {"Shift+F1", {"\x1b[1;2P"}, Ext(0x54)},
      {"Shift+F1 older xterm", {"\x1bO2P"}, Ext(0x54)},
      {"Ctrl+F1", {"\x1b[1;5P"}, Ext(0x5E)},
      {"Alt+F1", {"\x1b[1;3P"}, Ext(0x68)},
      {"Ctrl+Alt+F1: Alt wins", {"\x1b[1;7P"}, Ext(0x68)},
      {"Shift+F6", {"\x1b[17;2~"}, Ext(0x59)},
      {"Shift+F10", {"\x1b[21;2~"}, Ext(0x5D)},
      {"Ctrl+F10", {"\x1b[21;5~"}, Ext(0x67)},
      {"Alt+F10", {"\x1b[21;3~"}, Ext(0x71)},
      {"Shift+F12", {"\x1b[24;2~"}, Ext(0x88)},
      {"Ctrl+Up", {"\x1b[1;5A"}, Ext(0x8D)},
      {"Shift+Left is Left", {"\x1b[1;2D"}, Ext(0x4B)},
      {"Alt+Home", {"\x1b[1;3H"}, Ext(0x97)},
      {"Ctrl+Delete", {"\x1b[3;5~"}, Ext(0x93)},
      {"Ctrl+PgDn", {"\x1b[6;5~"}, Ext(0x76)},
      // Other keys.
      {"Shift+Tab", {"\x1b[Z"}, Ext(0x0F)},
      {"keypad Enter", {"\x1bOM"}, "\r"},
      {"keypad 7", {"\x1bOw"}, "7"},
      {"keypad minus", {"\x1bOm"}, "-"},
  });
}

TEST(KeysTest, AltKeys) {
  Check({
      {"Alt+Q", {"\x1bq"}, Ext(0x10)},
      {"Alt+Shift+Q", {"\x1bQ"}, Ext(0x10)},
      {"Alt+P", {"\x1bp"}, Ext(0x19)},
      {"Alt+A", {"\x1b" "a"}, Ext(0x1E)},
      {"Alt+L", {"\x1bl"}, Ext(0x26)},
      {"Alt+Z", {"\x1bz"}, Ext(0x2C)},
      {"Alt+M", {"\x1bm"}, Ext(0x32)},
      {"Alt+1", {"\x1b" "1"}, Ext(0x78)},
      {"Alt+0", {"\x1b" "0"}, Ext(0x81)},
      {"Alt+= ", {"\x1b="}, Ext(0x83)},
      {"Alt+O: ESC O and nothing more", {"\x1bO", kTimeout}, Ext(0x18)},
      {"Alt+[: ESC [ and nothing more", {"\x1b[", kTimeout}, Ext(0x1A)},
      {"Alt with a key without scan code", {"\x1b\x01", "x"}, "x"},
      {"Alt with a UTF-8 character", {"\x1b\xC3\xA9", "x"}, "x"},
      {"Alt+Enter", {"\x1b\r", "x"}, "x"},
  });
}

TEST(KeysTest, LoneEscape) {
  Check({
      {"Esc then silence", {"\x1b", kTimeout}, "\x1b"},
      {"Esc, silence, then a letter", {"\x1b", kTimeout, "q"}, "\x1bq"},
      {"Esc Esc", {"\x1b\x1b", kTimeout}, "\x1b\x1b"},
      {"Esc Esc Esc", {"\x1b\x1b\x1b", kTimeout}, "\x1b\x1b\x1b"},
      {"Esc Esc q", {"\x1b\x1bq"}, "\x1b" + Ext(0x10)},
      {"Esc, silence, then Up", {"\x1b", kTimeout, "\x1b[A"}, "\x1b" + Ext(0x48)},
      {"timeout with nothing pending", {kTimeout, "a"}, "a"},
  });
}

// PuTTY and rxvt send Alt with a key that has a sequence as ESC and that
// sequence: one key, never the Esc key (which would empty a field) and then
// a key whose scan code opens a menu item.
TEST(KeysTest, EscBeforeASequenceIsAlt) {
  Check({
      {"Alt+Up", {"\x1b\x1b[A"}, Ext(0x98)},
      {"Alt+Down", {"\x1b\x1b[B"}, Ext(0xA0)},
      {"Alt+Left", {"\x1b\x1b[D"}, Ext(0x9B)},
      {"Alt+Right", {"\x1b\x1b[C"}, Ext(0x9D)},
      {"Alt+Up application", {"\x1b\x1bOA"}, Ext(0x98)},
      {"Alt+Home", {"\x1b\x1b[1~"}, Ext(0x97)},
      {"Alt+Home rxvt", {"\x1b\x1b[7~"}, Ext(0x97)},
      {"Alt+End", {"\x1b\x1b[4~"}, Ext(0x9F)},
      {"Alt+PgUp", {"\x1b\x1b[5~"}, Ext(0x99)},
      {"Alt+PgDn", {"\x1b\x1b[6~"}, Ext(0xA1)},
      {"Alt+Insert", {"\x1b\x1b[2~"}, Ext(0xA2)},
      {"Alt+Delete", {"\x1b\x1b[3~"}, Ext(0xA3)},
      {"Alt+F1 VT220", {"\x1b\x1b[11~"}, Ext(0x68)},
      {"Alt+F2 VT220", {"\x1b\x1b[12~"}, Ext(0x69)},
      {"Alt+F1 VT100", {"\x1b\x1bOP"}, Ext(0x68)},
      {"Alt+F2 Linux console", {"\x1b\x1b[[B"}, Ext(0x69)},
      {"Alt+F10", {"\x1b\x1b[21~"}, Ext(0x71)},
      {"Alt+F11", {"\x1b\x1b[23~"}, Ext(0x8B)},
      {"Alt+F12", {"\x1b\x1b[24~"}, Ext(0x8C)},
      {"Alt+Shift+Up rxvt", {"\x1b\x1b[a"}, Ext(0x98)},
      {"Alt+Ctrl+F1 rxvt", {"\x1b\x1b[11^"}, Ext(0x68)},
      {"Alt+Ctrl+Up xterm", {"\x1b\x1b[1;5A"}, Ext(0x98)},
      {"Alt+keypad 0", {"\x1b\x1bOp"}, Ext(0x81)},
      {"Alt+keypad Enter: no scan code", {"\x1b\x1bOM", "x"}, "x"},
      {"split by the reads", {"\x1b", "\x1b", "[", "1", "2", "~"}, Ext(0x69)},
      {"then a letter", {"\x1b\x1b[Ax"}, Ext(0x98) + "x"},
      {"an unknown sequence goes whole", {"\x1b\x1b[9~x"}, "x"},
      // Nothing complete after ESC ESC: the Esc key, then as without it.
      {"Esc Esc [ and silence", {"\x1b\x1b[", kTimeout}, "\x1b" + Ext(0x1A)},
      {"Esc Esc O and silence", {"\x1b\x1bO", kTimeout}, "\x1b" + Ext(0x18)},
      {"cut short by silence", {"\x1b\x1b[1", kTimeout, "x"}, "\x1bx"},
      {"cut short by a control byte", {"\x1b\x1b[1\r"}, "\x1b\r"},
      {"Esc Esc, silence, then [ A", {"\x1b\x1b", kTimeout, "[A"}, "\x1b\x1b[A"},
  });
}

TEST(KeysTest, UnknownSequencesAreDroppedWhole) {
  std::string long_csi = "\x1b[" + std::string(200, '1') + "~";
  Check({
      {"unknown number", {"\x1b[9~x"}, "x"},
      {"focus in", {"\x1b[Ix"}, "x"},
      {"focus out", {"\x1b[Ox"}, "x"},
      {"device attributes reply", {"\x1b[?1;2cx"}, "x"},
      {"modifyOtherKeys", {"\x1b[27;5;9~x"}, "x"},
      {"bracketed paste marks", {"\x1b[200~hi\x1b[201~"}, "hi"},
      {"modifier 0", {"\x1b[1;0Ay"}, "y"},
      {"modifier too long", {"\x1b[1;1234Ay"}, "y"},
      {"unknown SS3", {"\x1bOzx"}, "x"},
      {"unknown Linux console key", {"\x1b[[Zx"}, "x"},
      {"very long", {long_csi, "x"}, "x"},
      {"cut short by a timeout", {"\x1b[1;", kTimeout, "5A"}, "5A"},
      {"cut short by a control byte", {"\x1b[1\r"}, "\r"},
      {"cut short by Esc", {"\x1b[1\x1b[B"}, Ext(0x50)},
      {"cut short by Backspace", {"\x1b[\x7f"}, "\b"},
  });
}

TEST(KeysTest, SplitReadsWaitForTheRest) {
  // A sequence fed byte by byte with the waits in between: nothing comes out
  // until it is complete, and each wait is the one for its stage.
  KeyDecoder d;
  std::string keys;
  EXPECT_EQ(KeyWaitMs(d), -1);
  KeyFeed(d, 0x1B, keys);
  EXPECT_EQ(KeyWaitMs(d), kEscapeWaitMs);
  for (char c : std::string("[17;2")) {
    KeyFeed(d, static_cast<uint8_t>(c), keys);
    EXPECT_EQ(KeyWaitMs(d), kSequenceWaitMs);
    EXPECT_EQ(keys, "");
  }
  KeyFeed(d, '~', keys);
  EXPECT_EQ(Hex(keys), Hex(Ext(0x59)));
  EXPECT_EQ(KeyWaitMs(d), -1);

  // ESC ESC waits as a lone Esc does for the "[" of a key with Alt.
  keys.clear();
  KeyFeed(d, 0x1B, keys);
  KeyFeed(d, 0x1B, keys);
  EXPECT_EQ(KeyWaitMs(d), kEscapeWaitMs);
  KeyFeed(d, '[', keys);
  EXPECT_EQ(KeyWaitMs(d), kSequenceWaitMs);
  KeyFeed(d, 'A', keys);
  EXPECT_EQ(Hex(keys), Hex(Ext(0x98)));
  EXPECT_EQ(KeyWaitMs(d), -1);

  keys.clear();
  KeyFeed(d, 0xE2, keys);
  EXPECT_EQ(KeyWaitMs(d), kSequenceWaitMs);
  KeyFeed(d, 0x96, keys);
  EXPECT_EQ(keys, "");
  KeyFeed(d, 0x88, keys);
  EXPECT_EQ(Hex(keys), Hex("\xDB"));
  EXPECT_EQ(KeyWaitMs(d), -1);
}

}  // namespace
