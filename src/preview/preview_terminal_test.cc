// The preview on a real terminal (tmux): the sample bulletins' cells in
// the colours a caller sees, kept in the terminal's scrollback, and the
// plain form where colour is not wanted.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "base/utf8.h"
#include "testing/preview_fixture.h"

namespace {

// A cell of the pane as tmux reports it: SGR colour numbers, 39 and 49 the
// terminal's own.
struct PaneCell {
  std::string glyph;
  int fg = 39;
  int bg = 49;
  bool blink = false;
};
using PaneRow = std::vector<PaneCell>;

std::vector<std::string> Glyphs(const std::string& text) {
  std::vector<std::string> glyphs;
  for (size_t i = 0; i < text.size();) {
    size_t n = static_cast<size_t>(std::max(1, Utf8Length(static_cast<uint8_t>(text[i]))));
    glyphs.push_back(text.substr(i, n));
    i += n;
  }
  return glyphs;
}

// The rows of a capture with escapes; colours carry on from row to row, as
// tmux writes only their changes.
std::vector<PaneRow> PaneRows(const std::string& capture) {
  std::vector<PaneRow> rows(1);
  PaneCell pen;
  for (size_t i = 0; i < capture.size();) {
    if (capture.compare(i, 2, "\x1b[") == 0) {
      size_t end = capture.find_first_of("m", i);
      std::stringstream ss(capture.substr(i + 2, end - i - 2));
      std::vector<int> params;
      for (std::string item; std::getline(ss, item, ';');) params.push_back(item.empty() ? 0 : std::stoi(item));
      if (params.empty()) params.push_back(0);
      for (size_t p = 0; p < params.size(); ++p) {
        int v = params[p];
        if (v == 0) pen = PaneCell{};
        else if (v == 5) pen.blink = true;
        else if (v == 25) pen.blink = false;
        else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97) || v == 39) pen.fg = v;
        else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107) || v == 49) pen.bg = v;
        else if (v == 38 || v == 48) p += 2;
      }
      i = end + 1;
      continue;
    }
    if (capture[i] == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    std::string glyph = Glyphs(capture.substr(i, 4))[0];
    PaneCell cell = pen;
    cell.glyph = glyph;
    rows.back().push_back(cell);
    i += glyph.size();
  }
  return rows;
}

std::string TextOf(const PaneRow& row) {
  std::string text;
  for (const PaneCell& c : row) text += c.glyph;
  return text;
}

// The first row holding `text`, and the column (from 0) where it starts.
bool Find(const std::vector<PaneRow>& rows, const std::string& text, size_t* row, size_t* column) {
  std::vector<std::string> want = Glyphs(text);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t x = 0; x + want.size() <= rows[r].size(); ++x) {
      size_t k = 0;
      while (k < want.size() && rows[r][x + k].glyph == want[k]) ++k;
      if (k == want.size()) {
        *row = r;
        *column = x;
        return true;
      }
    }
  }
  return false;
}

// Every glyph of `text` (blanks aside, whose colour cannot be seen) has
// this colour on this background.
void ExpectColours(const std::vector<PaneRow>& rows, const std::string& text, int fg, int bg,
                   const std::string& where) {
  size_t r, x;
  ASSERT_TRUE(Find(rows, text, &r, &x)) << where << ": " << text;
  for (size_t k = 0; k < Glyphs(text).size(); ++k) {
    const PaneCell& c = rows[r][x + k];
    if (c.glyph != " ") {
      EXPECT_EQ(c.fg, fg) << where << ": " << text << " at " << k;
    }
    EXPECT_EQ(c.bg, bg) << where << ": " << text << " at " << k;
    EXPECT_FALSE(c.blink) << where << ": " << text;
  }
}

// The sample folder with the program as ./r, and a shell in a pane there.
struct PreviewPane {
  ScratchDir dir;
  std::unique_ptr<TmuxSession> tmux;
  bool ready = false;
  PreviewPane() {
    if (!MakeSampleBbs() || symlink(BinaryPath().c_str(), (dir / "r").c_str()) != 0) return;
    tmux = std::make_unique<TmuxSession>(kTestShell, dir.Path());
    ready = tmux->Started() && tmux->WaitForText("prompt$");
  }
  // Runs a command line; the whole pane, scrollback included, with colours
  // (and trailing blanks, where asked).
  std::string Run(const std::string& line, int code = 0, bool blanks = false) {
    tmux->SendText(line + "; echo \"exit=$?\"");
    tmux->SendKeys({"Enter"});
    std::string screen;
    EXPECT_TRUE(tmux->WaitForText("\nexit=" + std::to_string(code) + "\nprompt$", &screen)) << screen;
    return tmux->Capture(true, true, blanks);
  }
};

// PC colour -> SGR, as a caller's terminal shows it.
constexpr int kRed = 31, kBlack = 30, kGreyBg = 47, kBlackBg = 40;
constexpr int kWhite = 97, kYellow = 93, kLightRed = 91;

struct Caller {
  const char* number;
  const char* time;
  const char* name;
  const char* place;
  const char* speed;
  bool is_new;
};
const Caller kSampleCallers[] = {
    {"1003", "15:15", "Juniper Ash", "Grand Marais, MN 55604", "14400", false},
    {"731", "16:40", "Loon Lake Larry", "Ely, MN", "19200", false},
    {"88", "17:58", "Dot Matrix", "Cloquet, MN", "1200", false},
    {"1185", "18:12", "Pixel Pirate", "Hibbing, MN", "33600", true},
    {"563", "19:44", "Buck Larrabee", "Ashland, WI", "16800", false},
    {"12", "20:05", "Sysop", "Local", "Local", false},
    {"977", "21:31", "Ingrid Halvorsen-Lunde", "Two Harbors, MN", "9600", false},
    {"1042", "22:47", "The Gray Modem", "Superior, WI", "2400", false},
    {"1186", "23:20", "Ozzie Bramble", "Thunder Bay, ON", "14400", true},
    {"1187", "23:52", "Marla Quickfoot", "Duluth, MN", "28800", false},
};

TEST(PreviewTerminalTest, SampleColourBulletinsInTheCallersColours) {
  REQUIRE_TMUX();
  struct {
    const char* form;
    const char* title;
  } forms[] = {{"ANS", "Dovizizidudi v1.3"}, {"AVT", "Visitorlist v1.3"}};
  for (const auto& f : forms) {
    PreviewPane pane;
    ASSERT_TRUE(pane.ready);
    std::string capture = pane.Run(std::string("./r --preview ") + f.form, 0, true);
    std::vector<PaneRow> rows = PaneRows(capture);
    size_t t, x;
    ASSERT_TRUE(Find(rows, f.title, &t, &x)) << capture;
    ASSERT_GE(t, 1u);
    ASSERT_EQ(rows[t].size(), 80u);
    ExpectColours(rows, f.title, kRed, kGreyBg, f.form);
    // The raised look: white upper-left edges, black lower-right ones.
    EXPECT_EQ(rows[t - 1][0].glyph, "┌");
    EXPECT_EQ(rows[t - 1][0].fg, kWhite) << f.form;
    EXPECT_EQ(rows[t - 1][79].fg, kBlack) << f.form;
    EXPECT_EQ(rows[t][0].fg, kWhite) << f.form;
    EXPECT_EQ(rows[t][79].glyph, "│");
    EXPECT_EQ(rows[t][79].fg, kBlack) << f.form;
    EXPECT_EQ(rows[t + 1][0].fg, kWhite) << f.form;
    EXPECT_EQ(rows[t + 1][40].fg, kBlack) << f.form;
    for (size_t r = t - 1; r <= t + 4; ++r) {
      ASSERT_EQ(rows[r].size(), 80u) << f.form << " frame row " << r;
      for (const PaneCell& c : rows[r]) EXPECT_EQ(c.bg, kGreyBg) << f.form << " frame row " << r;
    }
    for (const char* head : {"New", "#", "Time", "Name", "Call From", "BPS"})
      ExpectColours(rows, head, kYellow, kGreyBg, f.form);
    // Each caller cell in the colour of its setting (C 14, D 10, E 11,
    // F 09, G 13; the new mark 12), on black.
    for (const Caller& c : kSampleCallers) {
      std::string where = std::string(f.form) + " " + c.name;
      ExpectColours(rows, c.name, 96, kBlackBg, where);
      size_t r, name_x;
      ASSERT_TRUE(Find(rows, c.name, &r, &name_x));
      std::string row = TextOf(rows[r]);
      // The colour where `text` first stands after byte `from` of the row.
      auto colour_of = [&](const std::string& text, size_t from = 0) {
        size_t at = row.find(text, from);
        return at == std::string::npos ? -1 : rows[r][Glyphs(row.substr(0, at)).size()].fg;
      };
      size_t after_place = row.find(c.place) + std::strlen(c.place);
      EXPECT_EQ(colour_of(c.number), kYellow) << where;
      EXPECT_EQ(colour_of(c.time), 92) << where;
      EXPECT_EQ(colour_of(c.place), 94) << where;
      EXPECT_EQ(colour_of(c.speed, after_place), 95) << where;
      EXPECT_EQ(colour_of("*"), c.is_new ? kLightRed : -1) << where;
      // Black to column 80, the caller's screen, not the terminal's own.
      EXPECT_EQ(rows[r].size(), 80u) << where;
      for (const PaneCell& cell : rows[r]) EXPECT_EQ(cell.bg, kBlackBg) << where;
    }
    // Empty rows too.
    size_t e, ex;
    ASSERT_TRUE(Find(rows, "Echo Mail Transfers", &e, &ex));
    ASSERT_EQ(rows[e - 1].size(), 80u) << f.form;
    for (const PaneCell& cell : rows[e - 1]) EXPECT_EQ(cell.bg, kBlackBg) << f.form;
    ExpectColours(rows, "Echo Mail Transfers", 95, kBlackBg, f.form);
    // The prompt after it is in the terminal's own colours.
    size_t p, px;
    ASSERT_TRUE(Find(rows, "exit=0", &p, &px));
    EXPECT_EQ(rows[p][0].fg, 39);
    EXPECT_EQ(rows[p][0].bg, 49);
  }
}

TEST(PreviewTerminalTest, ThePlainBulletinHasNoColour) {
  REQUIRE_TMUX();
  PreviewPane pane;
  ASSERT_TRUE(pane.ready);
  std::vector<PaneRow> rows = PaneRows(pane.Run("./r --preview ASC"));
  size_t t, x;
  ASSERT_TRUE(Find(rows, "Dovizizidudi v1.3", &t, &x));
  size_t end, ex;
  ASSERT_TRUE(Find(rows, "[Pause]", &end, &ex));
  for (size_t r = t - 1; r <= end; ++r) {
    for (const PaneCell& c : rows[r]) {
      EXPECT_EQ(c.fg, 37) << "row " << r;
      EXPECT_EQ(c.bg, kBlackBg) << "row " << r;
    }
  }
}

// Every row of every bulletin stays in the terminal's scrollback, as the
// plain text through a pipe gives it.
TEST(PreviewTerminalTest, AllOfItStaysInTheScrollback) {
  REQUIRE_TMUX();
  PreviewPane pane;
  ASSERT_TRUE(pane.ready);
  std::string plain = Preview({}).out;
  pane.Run("./r --preview");
  std::string text = pane.tmux->Capture(false, true);
  EXPECT_GT(std::count(plain.begin(), plain.end(), '\n'), 75);
  EXPECT_NE(text.find("prompt$ ./r --preview; echo \"exit=$?\"\n" + plain + "exit=0\n"), std::string::npos)
      << text;
}

// A bulletin that is missing ends the preview with the usual message, on
// its own row after what was shown, and the terminal as it was.
TEST(PreviewTerminalTest, ARunTimeErrorFollowsTheRowsShown) {
  REQUIRE_TMUX();
  PreviewPane pane;
  ASSERT_TRUE(pane.ready);
  std::string shown = Preview({}).out;
  ASSERT_EQ(unlink("MISC/LOGON1.AVT"), 0);
  pane.Run("./r --preview", 2);
  std::string text = pane.tmux->Capture(false, true);
  std::string before = shown.substr(0, shown.find("\n== MISC\\LOGON1.AVT"));
  size_t at = text.find("prompt$ ./r --preview; echo \"exit=$?\"\n" + before + "Runtime error 002 at ");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find(".\nrororido: " + pane.dir / "MISC/LOGON1.AVT: No such file or directory\nexit=2\nprompt$", at),
            std::string::npos)
      << text;
  std::vector<PaneRow> rows = PaneRows(pane.tmux->Capture(true, true));
  size_t r, x;
  ASSERT_TRUE(Find(rows, "Runtime error 002", &r, &x));
  EXPECT_EQ(x, 0u);
  EXPECT_EQ(rows[r][0].fg, 39);
  EXPECT_EQ(rows[r][0].bg, 49);
}

// The terminal's description decides as it does for the console: no
// colour below 8 colours (vt100, xterm-mono, vt220), none on dumb or
// without TERM.
TEST(PreviewTerminalTest, NoColorPlainOrATerminalWithoutColoursGiveThePlainForm) {
  REQUIRE_TMUX();
  for (const char* line : {"NO_COLOR= ./r --preview ANS", "NO_COLOR=0 ./r --preview ANS",
                           "NO_COLOR=1 ./r --preview ANS", "./r --preview --plain ANS",
                           "TERM=dumb ./r --preview ANS", "env -u TERM ./r --preview ANS",
                           "TERM=vt100 ./r --preview ANS", "TERM=xterm-mono ./r --preview ANS",
                           "TERM=vt220 ./r --preview ANS"}) {
    PreviewPane pane;
    ASSERT_TRUE(pane.ready);
    std::string capture = pane.Run(line);
    EXPECT_EQ(capture.find('\x1b'), std::string::npos) << line;
    EXPECT_NE(capture.find(Preview({"ANS"}).out), std::string::npos) << line;
  }
}

// A terminal narrower than the caller's: the rows wrap, and one line says
// so, after them; 80 columns or more say nothing.
TEST(PreviewTerminalTest, ANarrowTerminalIsNamed) {
  REQUIRE_TMUX();
  for (int columns : {60, 80}) {
    PreviewPane pane;
    ASSERT_TRUE(pane.ready);
    pane.tmux->Resize(columns, 40);
    pane.Run("./r --preview ANS >/dev/null; ./r --preview ANS 2>&1 >/dev/null; ./r --preview ANS 2>e; cat e");
    // The pane's rows joined: the note itself wraps at 60 columns.
    std::string text = pane.tmux->Capture(false, true, true);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    const std::string note = "rororido: this terminal is 60 columns wide: rows of 80 wrap here";
    if (columns == 60) {
      // Once, and only where the rows go to the terminal.
      size_t at = text.find(note);
      ASSERT_NE(at, std::string::npos) << text;
      EXPECT_EQ(text.find(note, at + 1), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find("terminal is"), std::string::npos) << text;
    }
  }
}

}  // namespace
