// Tables of bulletin bytes and the caller's screen they give: characters,
// colours, blink and the rows that wrap.
#include "preview/render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string Rep(std::string_view piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}
std::string Sp(int n) { return std::string(static_cast<size_t>(n), ' '); }
// Bytes that may hold NUL.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

const char kHex[] = "0123456789ABCDEF";

// The shown rows, each up to its last cell that shows: characters, and a
// letter per cell for colour, background and blink.
struct Look {
  std::vector<std::string> text, fg, bg, blink;
};
Look LookOf(const CallerScreen& s) {
  Look look;
  for (size_t r = 0; r < ShownRowCount(s); ++r) {
    std::string text, fg, bg, blink;
    for (int x = 0; x < RowExtent(s.rows[r]); ++x) {
      const CallerCell& c = s.rows[r][static_cast<size_t>(x)];
      text += static_cast<char>(c.ch);
      fg += kHex[c.fg];
      bg += kHex[c.bg];
      blink += c.blink ? 'k' : '.';
    }
    look.text.push_back(text);
    look.fg.push_back(fg);
    look.bg.push_back(bg);
    look.blink.push_back(blink);
  }
  return look;
}

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> text;
  // Not checked when empty.
  std::vector<std::string> fg = {};
  std::vector<std::string> bg = {};
  std::vector<std::string> blink = {};
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Look look = LookOf(RenderBulletin(c.input));
    EXPECT_EQ(look.text, c.text) << c.name;
    if (!c.fg.empty()) {
      EXPECT_EQ(look.fg, c.fg) << c.name;
    }
    if (!c.bg.empty()) {
      EXPECT_EQ(look.bg, c.bg) << c.name;
    }
    if (!c.blink.empty()) {
      EXPECT_EQ(look.blink, c.blink) << c.name;
    }
  }
}

TEST(RenderTest, TextAndControlBytes) {
  ExpectCases({
      {"nothing", "", {}},
      {"text in grey on black", "Hello", {"Hello"}, {"77777"}, {"00000"}, {"....."}},
      {"CR LF", "ab\r\ncd", {"ab", "cd"}},
      {"LF keeps the column", "ab\ncd", {"ab", "  cd"}},
      {"CR goes back over the row", "abc\rX", {"Xbc"}},
      {"BS moves left, never past column 1, and erases nothing", "ab\b\bX\b\b\bY", {"Yb"}},
      {"TAB to every eighth column", "a\tb\t\tc", {"a" + Sp(7) + "b" + Sp(15) + "c"}},
      {"TAB stops at column 80", Rep("x", 78) + "\ty", {Rep("x", 78) + " y"}},
      {"BEL shows nothing", "a\ab", {"ab"}},
      {"0C clears the screen and homes the cursor", "old\r\nrow\x0Cnew", {"new"}},
      {"1A ends the text", "ab\x1A" "cd\r\nef", {"ab"}},
      {"other bytes are glyphs", B({0x01, 0x7F, 0xDA, 0x0E, 0x1F, 'x'}), {B({0x01, 0x7F, 0xDA, 0x0E, 0x1F, 'x'})}},
      {"00 and FF are blanks that hold their place", B({'a', 0x00, 0xFF, 'b'}), {B({'a', 0x00, 0xFF, 'b'})}},
      {"leading empty rows stay, trailing ones go", "\r\n\r\nx\r\n\r\n\r\n", {"", "", "x"}},
  });
}

TEST(RenderTest, ColumnEightyAndScrolling) {
  std::string lines;
  std::vector<std::string> numbers;
  for (int i = 1; i <= 30; ++i) {
    lines += std::to_string(i) + "\r\n";
    numbers.push_back(std::to_string(i));
  }
  std::vector<std::string> homed = numbers;
  homed[6] = "X";  // 31 rows in use: row 7 is the top visible one
  std::vector<std::string> bottom(24, "");
  bottom.push_back(Sp(79) + "X");
  ExpectCases({
      {"80 columns then CR LF leave an empty row", Rep("a", 80) + "\r\nb", {Rep("a", 80), "", "b"}},
      {"the 81st column is on the next row", Rep("a", 81), {Rep("a", 80), "a"}},
      {"rows scrolled off the top stay above", lines, numbers},
      {"positions address the visible rows", lines + "\x1b[HX", homed},
      {"a character at column 80 of row 25 scrolls at once", "\x1b[99;99HX", bottom},
  });
}

TEST(RenderTest, PipeColourCodes) {
  for (int code = 0; code <= 23; ++code) {
    char input[8];
    std::snprintf(input, sizeof input, "|%02dx", code);
    CallerCell cell = RenderBulletin(input).rows[0][0];
    EXPECT_EQ(cell.ch, 'x') << input;
    EXPECT_EQ(cell.fg, code < 16 ? code : 7) << input;
    EXPECT_EQ(cell.bg, code < 16 ? 0 : code - 16) << input;
    EXPECT_FALSE(cell.blink) << input;
  }
  ExpectCases({
      {"colour and background together", "|17|14ab|00c", {"abc"}, {"EE0"}, {"111"}},
      {"a colour keeps the background", "|20|09a", {"a"}, {"9"}, {"4"}},
      {"24 and above are text", "|24x|99", {"|24x|99"}, {"7777777"}},
      {"one digit is text", "|7x", {"|7x"}},
      {"a letter is text", "|a1", {"|a1"}},
      {"a bar before a code", "||12x", {"|x"}, {"7C"}},
      {"cut off at the end: a bar and a digit", "ab|1", {"ab|1"}},
      {"cut off at the end: a bar", "ab|", {"ab|"}},
  });
}

TEST(RenderTest, BbsDisplayCodes) {
  const std::string marker = "[Pause] Press any key to continue...";
  const std::string marker_fg = "8FFFFF88" + Rep("7", static_cast<int>(marker.size()) - 8);
  ExpectCases({
      {"no-abort and its twin are not shown", "@!a@7b", {"ab"}},
      {"the pause is a row of its own, grey where nothing had colour", "@9", {marker},
       {Rep("7", static_cast<int>(marker.size()))}},
      {"in colour where something had", "|09x@9", {"x", marker}, {"9", marker_fg}},
      {"the pause after text starts a row", "x@9y", {"x", marker, "y"}},
      {"the pause in the BBS's colours, whatever the pen", "|12|20 @9z", {" ", marker, "z"},
       {"C", marker_fg, "C"}, {"4", Rep("0", static_cast<int>(marker.size())), "4"}},
      {"a colour set but never shown is no colour", "|12|20@9", {marker}, {Rep("7", static_cast<int>(marker.size()))}},
      {"the line end after a pause leaves an empty row", "a\r\n@9\r\nb", {"a", marker, "", "b"}},
      {"other codes are text", "@8@X@", {"@8@X@"}},
      {"a second @ before a code", "@@!", {"@"}},
      {"cut off at the end", "ab@", {"ab@"}},
  });
}

TEST(RenderTest, AnsiColours) {
  for (int ansi = 0; ansi < 8; ++ansi) {
    std::string input = "\x1b[3" + std::to_string(ansi) + ";4" + std::to_string(ansi) + "mx";
    CallerCell cell = RenderBulletin(input).rows[0][0];
    EXPECT_EQ(cell.fg, kAnsiOrder[ansi]) << input.substr(1);
    EXPECT_EQ(cell.bg, kAnsiOrder[ansi]) << input.substr(1);
  }
  ExpectCases({
      {"31 red, 34 blue, 33 brown, 36 cyan", "\x1b[31ma\x1b[34mb\x1b[33mc\x1b[36md", {"abcd"}, {"4163"}},
      {"1 brightens, before or after", "\x1b[1;31ma\x1b[31;1mb\x1b[0;33mc\x1b[1md", {"abcd"}, {"CC6E"}},
      {"0 resets everything", "\x1b[1;5;44ma\x1b[0mb", {"ab"}, {"F7"}, {"10"}, {"k."}},
      {"empty parameters are 0", "\x1b[1;44ma\x1b[mb\x1b[;31mc", {"abc"}, {"F74"}, {"100"}},
      {"5 blinks", "\x1b[5mx", {"x"}, {"7"}, {"0"}, {"k"}},
      {"7 reverses; brightness stays on the foreground", "\x1b[31;44;7ma\x1b[1mb", {"ab"}, {"19"}, {"44"}},
      {"39 and 49 are grey and black", "\x1b[32;41m\x1b[39ma\x1b[49mb", {"ab"}, {"77"}, {"40"}},
      {"unknown codes are ignored; 38;5 blinks as on an old terminal", "\x1b[22;4;31ma\x1b[38;5;196mb",
       {"ab"}, {"44"}, {"00"}, {".k"}},
  });
}

TEST(RenderTest, AnsiCursorAndErase) {
  std::vector<std::string> rows5(5, "");
  ExpectCases({
      {"2J clears and homes", "abc\r\ndef\x1b[2Jx", {"x"}},
      {"other erase forms are ignored", "abc\x1b[Jd\x1b[1Je\x1b[Kf", {"abcdef"}},
      {"2J clears with the background", "\x1b[44m\x1b[2J", std::vector<std::string>(25, Sp(80))},
      {"position row;column", "\x1b[3;5HX", {"", "", "    X"}},
      {"f is the same", "\x1b[3;5fX", {"", "", "    X"}},
      {"no parameters, zeros and a missing row are 1", "\x1b[3;3H\x1b[HA\x1b[0;0fB\x1b[;5HC", {"B   C"}},
      {"positions are clamped", "\x1b[2;99HX\x1b[1;1H\x1b[0;0HY", {"Y", Sp(79) + "X"}},
      {"up", "\x1b[5;10H\x1b[2AX", {"", "", Sp(9) + "X"}},
      {"down", "\x1b[B\x1b[2BX", {"", "", "", "X"}},
      {"right, 0 counts as 1", "\x1b[CA\x1b[0CB\x1b[3CC", {" A B   C"}},
      {"left, not past column 1", "abcdef\x1b[3DX\x1b[99DY", {"YbcXef"}},
      {"up not past row 1", "\x1b[2;2H\x1b[10AX", {" X"}},
      {"save and restore", "\x1b[3;3Hab\x1b[s\x1b[HX\x1b[uY", {"X", "", "  abY"}},
      {"restore without a save goes home", "ab\x1b[uX", {"Xb"}},
  });
}

TEST(RenderTest, OtherAndBrokenEscapes) {
  ExpectCases({
      {"unknown complete sequences are consumed", "a\x1b[?25lb\x1b[1;2;3zc\x1b[=7hd\x1b[ qe", {"abcde"}},
      {"private parameters make even SGR a no-op", "\x1b[?31mx\x1b[>1;2mz", {"xz"}, {"77"}},
      {"an intermediate byte makes it a no-op", "\x1b[1 mx\x1b[2 Jy", {"xy"}, {"77"}},
      {"a byte that cannot be in a sequence ends it and is read anew", "a\x1b[1\x01" "b\x1b[31\r\nc",
       {B({'a', 0x01, 'b'}), "c"}, {"777", "7"}},
      {"ESC without [ is dropped", "a\x1bXb\x1b\x1b[31mc", {"aXbc"}, {"7774"}},
      {"cut off at the end: parameters", "ab\x1b[1;3", {"ab"}},
      {"cut off at the end: ESC [", "ab\x1b[", {"ab"}},
      {"cut off at the end: ESC", "ab\x1b", {"ab"}},
      {"huge parameters", "\x1b[" + Rep("9", 100) + ";" + Rep("9", 100) + "HX", {"", "", "", "", "", "", "", "",
       "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", Sp(79) + "X"}},
      {"many parameters", "\x1b[" + Rep("1;", 40) + "31mX\x1b[0;" + Rep("0;", 40) + "mY", {"XY"}},
  });
}

TEST(RenderTest, AvatarCodes) {
  ExpectCases({
      {"attribute: colour and background", "\x16\x01\x1Fx\x16\x01\x47y", {"xy"}, {"F7"}, {"14"}, {".."}},
      {"attribute: bit 7 blinks", "\x16\x01\x8Cx", {"x"}, {"C"}, {"0"}, {"k"}},
      {"an attribute ends reverse and blink", "\x1b[5;7m\x16\x01\x0Ex", {"x"}, {"E"}, {"0"}, {"."}},
      {"blink on keeps the colour", "\x16\x01\x0F\x16\x02x", {"x"}, {"F"}, {"0"}, {"k"}},
      {"goto row, column", "\x16\x08\x03\x05x", {"", "", "    x"}},
      {"goto is clamped", B({0x16, 0x08, 0x00, 0x00, 'x', 0x16, 0x08, 0x02, 0xFF, 'y'}), {"x", Sp(79) + "y"}},
      {"up", "\x16\x08\x03\x05\x16\x03u", {"", "    u"}},
      {"down", "\x16\x08\x03\x05\x16\x04" "d", {"", "", "", "    d"}},
      {"left", "\x16\x08\x03\x05\x16\x05l", {"", "", "   l"}},
      {"right", "\x16\x08\x03\x05\x16\x06r", {"", "", "     r"}},
      {"moves stop at the edges", "\x16\x03\x16\x05x", {"x"}},
      {"clear to the end of the row, the cursor stays", "abcdef\x16\x08\x01\x03\x16\x07X", {"abX"}},
      {"clear to the end of the row with the background", "a\x16\x01\x10\x16\x07",
       {"a" + Sp(79)}, {"7" + Rep("0", 79)}, {"0" + Rep("1", 79)}},
      {"clear screen with the attribute", "\x16\x01\x17\x0C", std::vector<std::string>(25, Sp(80))},
      {"an unknown code takes itself and one byte", B({0x16, 0x09, 'x', 0x16, 'A', 'y', 0x16, 0x00, 'z'}), {"xyz"}},
      {"repeat", "\x19" "a\x05" "b", {"aaaaab"}},
      {"repeat a frame line", "\x19\xC4\x03", {"\xC4\xC4\xC4"}},
      {"repeat none", B({0x19, 'a', 0x00, 'b'}), {"b"}},
      {"repeat a bar is no pipe code", "\x19|\x03" "12", {"|||12"}},
      {"repeat 255 wraps", "\x19" "a\xFF", {Rep("a", 80), Rep("a", 80), Rep("a", 80), Rep("a", 15)}},
      {"cut off at the end: 16", "a\x16", {"a"}},
      {"cut off at the end: attribute", "a\x16\x01", {"a"}},
      {"cut off at the end: goto", "a\x16\x08\x05", {"a"}},
      {"cut off at the end: repeat", "a\x19" "b", {"a"}},
  });
}

bool SameState(const CallerScreen& a, const CallerScreen& b) {
  return a.rows == b.rows && a.x == b.x && a.y == b.y && a.pen.fg == b.pen.fg && a.pen.bg == b.pen.bg &&
         a.pen.bright == b.pen.bright && a.pen.blink == b.pen.blink && a.pen.reverse == b.pen.reverse &&
         a.saved_x == b.saved_x && a.saved_y == b.saved_y;
}

// Every code cut off at every byte by the end of the file does nothing,
// even with more bytes behind it in memory.
TEST(RenderTest, SequencesCutOffAtTheEndAreDropped) {
  const std::string sequences[] = {"\x1b[1;5;44m", "\x1b[2J", "\x1b[12;40H", "\x1b[3C", "\x1b[s",
                                   "\x16\x01\x1F", "\x16\x02", "\x16\x08\x05\x0A", "\x16\x07",
                                   "\x19" "Q\x09"};
  const std::string before = "ab\x1b[3;3Hcd\x1b[s\x1b[1;1H";
  CallerScreen expected = RenderBulletin(before);
  for (const std::string& seq : sequences) {
    std::string memory = before + seq + "XYZ\r\n";
    for (size_t cut = 1; cut < seq.size(); ++cut) {
      CallerScreen s = RenderBulletin(std::string_view(memory).substr(0, before.size() + cut));
      EXPECT_TRUE(SameState(s, expected)) << seq.substr(1) << " cut after " << cut;
    }
    CallerScreen whole = RenderBulletin(std::string_view(memory).substr(0, before.size() + seq.size()));
    EXPECT_FALSE(SameState(whole, expected)) << seq.substr(1) << " whole does something";
  }
}

TEST(RenderTest, RowsThatWrapAreListed) {
  struct {
    const char* name;
    std::string input;
    std::vector<WrappedRow> wrapped;
  } cases[] = {
      {"81 columns", Rep("a", 81) + "\r\n", {{1, 81}}},
      {"81 columns at the end of the text", Rep("a", 81), {{1, 81}}},
      {"80 columns fit", Rep("a", 80) + "\r\n", {}},
      {"a frame in 80-column pieces is meant to wrap", Rep("\xC4", 480) + "\r\n", {}},
      {"so is one of blocks and shades", "\xDB" + Rep(" ", 78) + "\xB0" + "\xDF" + Rep("=", 78) + "\xDC", {}},
      {"whole rows of text wrap", Rep("a", 160) + "\r\n", {{1, 160}}},
      {"a row framed at one end only wraps", "\xB3" + Rep("a", 80) + "\r\n", {{1, 81}}},
      {"a blank on black after 80 columns does not show", Rep("a", 80) + " \r\n", {}},
      {"a blank on a colour does", Rep("a", 80) + "|17 \r\n", {{1, 81}}},
      {"colour codes take no columns", "|14" + Rep("a", 78) + "|10bc\r\n", {}},
      {"from column 41", "\x1b[1;41H" + Rep("b", 50), {{1, 90}}},
      {"two, each named by its first row", Rep("x", 81) + "\r\n" + Rep("y", 82) + "\r\n", {{1, 81}, {3, 82}}},
      {"rows counted over the scrollback", Rep("\r\n", 30) + Rep("z", 85), {{31, 85}}},
      {"a line end ends the text", Rep("a", 80) + "\rb", {}},
      {"the frame, then a caller row of 79 on the same line", Rep("\xC4", 480) + Rep("c", 79) + "\r\n", {}},
      {"the frame, then a caller row of 81 on the same line", Rep("\xC4", 480) + Rep("c", 81) + "\r\n", {{7, 81}}},
      {"the frame, a line end, then a caller row of 81", Rep("\xC4", 480) + "\r\n" + Rep("c", 81) + "\r\n", {{8, 81}}},
      {"a blank after the frame does not show", Rep("\xC4", 480) + " \r\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderBulletin(c.input).wrapped, c.wrapped) << c.name;
}

TEST(RenderTest, ScrollbackIsBounded) {
  CallerScreen s = RenderBulletin(Rep("\r\n", 30000) + Rep("w", 81));
  EXPECT_EQ(s.rows.size(), kCallerRowsKept);
  EXPECT_EQ(s.dropped, 30002 - static_cast<long>(kCallerRowsKept));
  EXPECT_EQ(s.wrapped, (std::vector<WrappedRow>{{30001, 81}}));
}

// Random bytes, and random mixes of the codes, never break the model.
TEST(RenderTest, GarbageKeepsTheModelSound) {
  const std::string pieces[] = {"\x1b[", ";", "1", "31", "m", "H", "\x16", "\x01", "\x08", "\x19",
                                "|", "1", "@", "9", "\r", "\n", "\x0C", "\xFF", "\x1b"};
  std::mt19937 rng(1993);
  for (int round = 0; round < 400; ++round) {
    std::string input;
    int length = static_cast<int>(rng() % 3000);
    for (int i = 0; i < length; ++i) {
      if (round % 2) input += pieces[rng() % std::size(pieces)];
      else input += static_cast<char>(rng() % 256);
    }
    CallerScreen s = RenderBulletin(input);
    ASSERT_GE(s.rows.size(), static_cast<size_t>(kCallerRows)) << round;
    ASSERT_LE(s.rows.size(), kCallerRowsKept) << round;
    ASSERT_TRUE(s.x >= 1 && s.x <= kCallerColumns && s.y >= 1 && s.y <= kCallerRows) << round;
    for (const CallerRow& row : s.rows)
      for (const CallerCell& c : row) ASSERT_TRUE(c.fg < 16 && c.bg < 8) << round;
    for (const WrappedRow& w : s.wrapped)
      ASSERT_TRUE(w.row >= 1 && w.row <= s.dropped + static_cast<long>(s.rows.size()) && w.width > 80) << round;
  }
}

}  // namespace
