// Tables of bulletin bytes and the caller's screen they give: characters,
// colours, blink and the rows that wrap.
#include "preview/render.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<WrappedRow> Wrapped(const CallerScreen& s) { return {s.wrapped.begin(), s.wrapped.end()}; }
std::vector<long> Doubled(const CallerScreen& s) { return {s.doubled.begin(), s.doubled.end()}; }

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
  bool avatar = false;  // the Avatar form
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Look look = LookOf(RenderBulletin(c.input, c.avatar));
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

bool SameState(const CallerScreen& a, const CallerScreen& b) {
  return a.rows == b.rows && a.x == b.x && a.y == b.y && a.pen.fg == b.pen.fg && a.pen.bg == b.pen.bg &&
         a.pen.bright == b.pen.bright && a.pen.blink == b.pen.blink && a.pen.reverse == b.pen.reverse &&
         a.saved_x == b.saved_x && a.saved_y == b.saved_y;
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
      {"0C clears the screen and homes the cursor", "old\r\nrow\x0Cnew", {"old", "row", Rep("\xC4", 80), "new"}},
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
      {"27 is unknown to ANSI.SYS: reverse stays", "\x1b[31;44;7ma\x1b[27mb", {"ab"}, {"11"}, {"44"}},
      {"unknown codes are ignored; 38;5 blinks as on an old terminal", "\x1b[22;4;31ma\x1b[38;5;196mb",
       {"ab"}, {"44"}, {"00"}, {".k"}},
  });
}

TEST(RenderTest, AnsiCursorAndErase) {
  std::vector<std::string> rows5(5, "");
  ExpectCases({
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

// ECMA-48's erases: the cursor's own cell included, the cursor where it
// was, the erased cells in the pen's background.
TEST(RenderTest, EraseForms) {
  const std::string digits = "0123456789\x1b[5D";  // the cursor on the 5
  const std::string rows = "aaaa\r\nbbbb\r\ncccc\x1b[2;3H";  // the cursor on row 2's second b
  ExpectCases({
      {"K to the end of the row", digits + "\x1b[K|", {"01234|"}},
      {"0K the same", digits + "\x1b[0K|", {"01234|"}},
      {"1K from the start of the row, the cursor's cell too", digits + "\x1b[1K|", {Sp(5) + "|6789"}},
      {"2K the whole row", digits + "\x1b[2K|", {Sp(5) + "|"}},
      {"J to the end of the screen", rows + "\x1b[J|", {"aaaa", "bb|"}},
      {"0J the same", rows + "\x1b[0J|", {"aaaa", "bb|"}},
      {"1J from the start of the screen, the cursor's cell too", rows + "\x1b[1J|", {"", "  |b", "cccc"}},
      {"erased cells take the background", digits + "\x1b[1;33;44m\x1b[K", {"01234" + Sp(75)},
       {"77777" + Rep("E", 75)}, {"00000" + Rep("1", 75)}},
      {"1K in colour", "abc\x1b[41m\x1b[1K", {Sp(4)}, {"7777"}, {"4444"}},
      {"2J still clears and homes", "abc\r\ndef\x1b[2Jx", {"abc", "def", Rep("\xC4", 80), "x"}},
      {"other J and K forms do nothing", "abc\x1b[3Jd\x1b[5Ke", {"abcde"}},
      {"Avatar's clear to the end of the row is K", digits + "\x16\x07|", {"01234|"}},
  });
}

// Every clear of the screen keeps the page it cleared above the next,
// under a separator row, as the caller saw it.
TEST(RenderTest, EveryPageStays) {
  const std::string sep = Rep("\xC4", 80);
  std::string lines;
  std::vector<std::string> numbers;
  for (int i = 1; i <= 30; ++i) {
    lines += std::to_string(i) + "\r\n";
    numbers.push_back(std::to_string(i));
  }
  std::vector<std::string> scrolled = numbers;
  scrolled.push_back(sep);
  scrolled.push_back("x");
  std::vector<std::string> blue(25, Sp(80));
  blue.push_back(sep);
  blue.push_back("x");
  ExpectCases({
      {"ANSI: two pages", "page one\x1b[2Jpage two", {"page one", sep, "page two"}, {Rep("7", 8), Rep("8", 80), Rep("7", 8)},
       {Rep("0", 8), Rep("0", 80), Rep("0", 8)}},
      {"Avatar: two pages", "one\r\ntwo\x0Cthree", {"one", "two", sep, "three"}},
      {"a clear before anything showed keeps nothing", "\x1b[40m\x1b[2Jx\r\n\x0Cy", {"x", sep, "y"}},
      {"two clears in a row mark one", "a\x1b[2J\x1b[2J\x0C" "b", {"a", sep, "b"}},
      {"a page's trailing blank rows go", "a\r\n\r\n\x1b[5;1H\x1b[2Jb", {"a", sep, "b"}},
      {"a page that scrolled keeps its scrolled rows", lines + "\x1b[2Jx", scrolled},
      {"a page of colour is kept whole", "\x1b[44m\x1b[2J\x1b[0m\x1b[2Jx", blue},
      {"the new page's cursor is home", "a\x1b[5;5Hb\x1b[2J\x1b[2;2Hc", {"a", "", "", "", "    b", sep, "", " c"}},
  });
  // Kept pages and their separators count toward the rows kept.
  CallerScreen s = RenderBulletin(Rep("p\x0C", 6000));
  EXPECT_EQ(s.rows.size(), kCallerRowsKept);
  EXPECT_EQ(s.dropped, 6000 * 2 + kCallerRows - static_cast<long>(kCallerRowsKept));
}

// A row filled to column 80 has the cursor on the next row already: the
// line end after it leaves an empty row.
TEST(RenderTest, LineEndsAfterAFullRowAreListed) {
  struct {
    const char* name;
    std::string input;
    std::vector<long> doubled;
  } cases[] = {
      {"80 columns then CR LF", Rep("a", 80) + "\r\nb", {1}},
      {"80 columns then LF", Rep("a", 80) + "\nb", {1}},
      {"79 columns fit", Rep("a", 79) + "\r\n", {}},
      {"text that goes on wraps instead", Rep("a", 80) + "b\r\n", {}},
      {"a wrapped run is listed as one", Rep("a", 160) + "\r\n", {}},
      {"a frame row is meant to fill the row", "\xDA" + Rep("\xC4", 78) + "\xBF\r\n", {}},
      {"colour codes are no move", Rep("a", 80) + "|07\x1b[0m\x16\x01\x07\r\n", {1}},
      {"a move between is", Rep("a", 80) + "\x1b[A\r\n", {}},
      {"from column 41", "\x1b[1;41H" + Rep("b", 40) + "\r\n", {1}},
      {"blanks fill a row too", Rep(" ", 80) + "\r\n", {1}},
      {"rows counted over the scrollback", Rep("\r\n", 30) + Rep("z", 80) + "\r\n", {31}},
      {"in order, once each", "\x1b[3;1H" + Rep("c", 80) + "\r\n\x1b[1;1H" + Rep("d", 80) + "\r\n\x1b[3;1H" + Rep("e", 80) +
       "\n", {1, 3}},
      {"a full row at the end of the text", Rep("a", 80), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Doubled(RenderBulletin(c.input)), c.doubled) << c.name;
}

// What is listed stays bounded as the rows do: one entry a row, and only
// for rows still kept.
TEST(RenderTest, WarningsAreBoundedByTheRowsKept) {
  std::string back_and_forth = "\x1b[1;41H" + Rep("b", 50) + "\x1b[2;41H" + Rep("c", 60) + "\x1b[3;1H" + Rep("d", 80) + "\r\n";
  CallerScreen s = RenderBulletin(Rep(back_and_forth, 20000));
  EXPECT_EQ(Wrapped(s), (std::vector<WrappedRow>{{1, 90}, {2, 100}}));
  EXPECT_EQ(Doubled(s), std::vector<long>{3});

  // Four rows a round: a full row and the empty one its line end adds, then
  // a row that wraps onto a second.
  CallerScreen tall = RenderBulletin(Rep(Rep("e", 80) + "\r\n" + Rep("w", 90) + "\r\n", 20000));
  ASSERT_EQ(tall.dropped, 80001 - static_cast<long>(kCallerRowsKept));
  EXPECT_EQ(tall.doubled.size(), 2499u);
  EXPECT_EQ(tall.doubled.front(), 70005);
  EXPECT_EQ(tall.wrapped.size(), 2500u);
  EXPECT_EQ(tall.wrapped.front(), (WrappedRow{70003, 90}));
}

// The bytes in pieces, cut anywhere, make the screen the whole bytes make.
TEST(RenderTest, PiecesCutAnywhereMakeTheSameScreen) {
  const std::string inputs[] = {
      "ab\x1b[1;5;44mcd\x1b[2Jef\x1b[12;40Hg\x1b[3Ch\x1b[s\x1b[u\x1b[K",
      "\x16\x01\x1Fx\x16\x02y\x16\x08\x05\x0Az\x16\x07\x0C\x19Q\x09|14p|2|24q|1",
      "@9@!@7@x|@|||17a\x1b\x1b[?25l\x1b[1\x01" "b\x1b[31\r\nc" + Rep("r", 85) + "\r\n" + Rep("s", 80) + "\r\n",
      "end\x1A" "after\x1b[2J",
      "cut off: @",
      "cut off: |1",
      "cut off: \x1b[1;",
      // Runs of glyphs longer than the renderer looks at together, with
      // controls that are glyphs, and codes, at every place in them.
      "a run of glyphs with controls that are glyphs: \x01\x02\x03\x04\x05\x06 \x0E\x0F\x10\x11\x7F\x80\xFF"
      " of sixteen and more|05 then @x and @9 and |x|1 and \x1b[1mmore in bold\x0E\x0E\x0E\x0E\x0E\x0E"
      "\x0E\x0E\x0E\x0E\x0E\x0E\x0E\x0E\x0E\x0E\x0E|11\r\n" + Rep("0123456789abcdef", 9) + "\r\n",
  };
  for (const std::string& input : inputs) {
    CallerScreen whole = RenderBulletin(input);
    for (size_t cut = 0; cut <= input.size(); ++cut) {
      Rendering r;
      RenderPiece(r, std::string_view(input).substr(0, cut));
      RenderPiece(r, std::string_view(input).substr(cut));
      FinishRendering(r);
      EXPECT_TRUE(SameState(r.screen, whole)) << input << " cut at " << cut;
      EXPECT_EQ(Wrapped(r.screen), Wrapped(whole)) << input << " cut at " << cut;
      EXPECT_EQ(Doubled(r.screen), Doubled(whole)) << input << " cut at " << cut;
    }
    Rendering bytes;
    for (char c : input) RenderPiece(bytes, std::string_view(&c, 1));
    FinishRendering(bytes);
    EXPECT_TRUE(SameState(bytes.screen, whole)) << input << " a byte at a time";
  }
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

// An ANSI caller's terminal clears in the pen it has: Avatar's ^L, which
// sets cyan on black, belongs to the Avatar form alone (.AVT, or a file
// that has used an Avatar code).
TEST(RenderTest, FormFeedClearsAsTheFormsTerminalDoes) {
  const std::string blue(80, '1');
  std::vector<std::string> blue_rows(kCallerRows, blue);
  std::vector<std::string> x_then_blanks(kCallerRows, Sp(80));
  x_then_blanks[0] = "x" + Sp(79);
  std::vector<std::string> fg(kCallerRows, Rep("7", 80));
  ExpectCases({
      {"ANSI: in the pen's background", "\x1b[44m\x0Cx", x_then_blanks, fg, blue_rows},
      {"Avatar form: cyan on black", "\x1b[44m\x0Cx", {"x"}, {"3"}, {"0"}, {}, true},
      {"a file that used an Avatar code", "\x16\x01\x1F\x1b[44m\x0Cx", {"x"}, {"3"}, {"0"}},
      {"an unknown 16 code is no Avatar", "\x16\x09\x1b[44m\x0Cx", x_then_blanks, fg, blue_rows},
  });
  EXPECT_TRUE(IsAvatarName("MISC\\LOGON1.AVT"));
  EXPECT_TRUE(IsAvatarName("logon1.avt"));
  EXPECT_FALSE(IsAvatarName("LOGON1.ANS"));
  EXPECT_FALSE(IsAvatarName("AVT"));
}

// SGR 8 hides what follows, as ANSI.SYS does, until SGR 0 or an Avatar
// attribute.
TEST(RenderTest, ConcealedTextShowsAsBlanks) {
  ExpectCases({
      {"hidden", "a\x1b[8mSECRET\x1b[0mb", {"a      b"}},
      {"in the pen's background", "\x1b[44;8mSECRET", {Sp(6)}, {Rep("7", 6)}, {Rep("1", 6)}},
      {"repeated and typed one by one alike", "\x1b[8m\x19x\x03|12y\x1b[0mz", {"    z"}},
      {"an Avatar attribute shows again", "\x1b[8ma\x16\x01\x07" "b", {" b"}},
      {"28 is unknown to ANSI.SYS", "\x1b[8ma\x1b[28mb", {}},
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
      {"clear screen with attribute 3, whatever the attribute before", "\x16\x01\x17\x0C", {}},
      {"the text after the clear is cyan on black", "\x16\x01\x1E\x0Cx\x16\x02y", {"xy"}, {"33"}, {"00"}, {".k"}},
      {"in the Avatar form 0C ends reverse and blink", "\x1b[5;7;31;44m\x0Cx", {"x"}, {"3"}, {"0"}, {"."}, true},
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
      // The last cell that shows, found among blanks of each kind after it.
      {"blanks of each kind after 80 columns do not show", Rep("a", 80) + B({0x00, 0xFF, ' ', 0x00, 0xFF, ' ', 0x00, 0xFF, ' '}) + "\r\n", {}},
      {"a glyph before many blanks", Rep("a", 81) + B({' ', 0x00, 0xFF, ' ', 0x00, 0xFF, ' ', 0x00, 0xFF, ' ', 0x00}) + "\r\n", {{1, 81}}},
      {"a glyph eight before the run's end", Rep("a", 85) + Sp(8) + "\r\n", {{1, 85}}},
      {"a glyph seven before it", Rep("a", 85) + Sp(7) + "\r\n", {{1, 85}}},
      {"a glyph nine before it", Rep("a", 85) + Sp(9) + "\r\n", {{1, 85}}},
      {"a glyph among blanks", Rep("a", 80) + Sp(5) + "x" + Sp(5) + "\r\n", {{1, 86}}},
      {"glyphs next to the blanks' values show", Rep("a", 80) + B({0x01, ' ', 0x1F, 0x21, 0xFE, ' ', ' '}) + "\r\n", {{1, 85}}},
      {"the last glyph shows", Rep("a", 80) + Sp(9) + B({0xFE}) + "\r\n", {{1, 90}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Wrapped(RenderBulletin(c.input)), c.wrapped) << c.name;
}

TEST(RenderTest, ScrollbackIsBounded) {
  CallerScreen s = RenderBulletin(Rep("\r\n", 30000) + Rep("w", 81));
  EXPECT_EQ(s.rows.size(), kCallerRowsKept);
  EXPECT_EQ(s.dropped, 30002 - static_cast<long>(kCallerRowsKept));
  EXPECT_EQ(Wrapped(s), (std::vector<WrappedRow>{{30001, 81}}));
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
    long last = 0;
    for (const WrappedRow& w : s.wrapped) {
      ASSERT_TRUE(w.row > std::max(last, s.dropped) && w.row <= s.dropped + static_cast<long>(s.rows.size()) && w.width > 80) << round;
      last = w.row;
    }
    last = s.dropped;
    for (long row : s.doubled) {
      ASSERT_TRUE(row > last && row <= s.dropped + static_cast<long>(s.rows.size())) << round;
      last = row;
    }
  }
}

}  // namespace

namespace {

// The scrollback's ring: rows in order, oldest first, however often its
// slots have been reused; rows taken back from its end and added again;
// a copy equal to it.
TEST(RowRingTest, KeepsItsRowsInOrderAsItsSlotsAreReused) {
  auto row = [](int n) {
    CallerRow r;
    for (int x = 0; x < 4; ++x) r[static_cast<size_t>(x)].ch = static_cast<uint8_t>(n >> (8 * x));
    return r;
  };
  auto number = [](const CallerRow& r) {
    int n = 0;
    for (int x = 3; x >= 0; --x) n = (n << 8) | r[static_cast<size_t>(x)].ch;
    return n;
  };
  RowRing ring;
  std::vector<int> expected;
  int next = 0;
  for (int round = 0; round < 7; ++round) {
    for (int i = 0; i < 3000; ++i) {
      ring.push_back(row(next));
      expected.push_back(next++);
      if (ring.size() > kCallerRowsKept) {
        ring.pop_front();
        expected.erase(expected.begin());
      }
    }
    for (int i = 0; i < round * 10; ++i) {
      ring.pop_back();
      expected.pop_back();
    }
  }
  ASSERT_EQ(ring.size(), expected.size());
  for (size_t i = 0; i < ring.size(); ++i) ASSERT_EQ(number(ring[i]), expected[i]) << i;
  RowRing copy = ring;
  EXPECT_TRUE(copy == ring);
  copy.back()[0].ch ^= 1;
  EXPECT_FALSE(copy == ring);
  size_t seen = 0;
  for (const CallerRow& r : ring) EXPECT_EQ(number(r), expected[seen++]);
  EXPECT_EQ(seen, expected.size());
}

}  // namespace
