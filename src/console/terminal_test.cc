// The terminal backend: its key modes, then the real programs in tmux,
// looked at as a user sees them.
#include "console/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/support.h"
#include "testing/tmux.h"

namespace {

TEST(TerminalModesTest, RawModeForKeys) {
  termios original = {};
  original.c_iflag = IXON | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | IUTF8 | BRKINT;
  original.c_oflag = OPOST | ONLCR;
  original.c_lflag = ECHO | ICANON | IEXTEN | ISIG | ECHOE;
  original.c_cc[VINTR] = 3;
  original.c_cc[VSUSP] = 26;
  original.c_cc[VQUIT] = 28;
  original.c_cc[VERASE] = 127;
  original.c_cc[VMIN] = 0;
  original.c_cc[VTIME] = 5;
  termios raw = RawMode(original);
  EXPECT_EQ(raw.c_iflag, static_cast<tcflag_t>(IUTF8 | BRKINT));
  EXPECT_EQ(raw.c_oflag, original.c_oflag);
  EXPECT_EQ(raw.c_lflag, static_cast<tcflag_t>(ISIG | ECHOE));
  EXPECT_EQ(raw.c_cc[VINTR], 3);
  EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VERASE], 127);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

// ---------------------------------------------------------------------------
// tmux: the real programs on a real terminal.

// The colour and blink in force where `text` first appears (or its last
// appearance), read from a capture with escapes.
struct Look {
  int fg = 39;  // SGR colour, 39 the terminal's own
  bool blink = false;
  bool found = false;
};
Look LookOf(const std::string& capture, const std::string& text, bool last = false) {
  Look look, result;
  for (size_t i = 0; i < capture.size();) {
    if (capture.compare(i, 2, "\x1b[") == 0) {
      size_t end = capture.find('m', i);
      if (end == std::string::npos) break;
      std::stringstream ss(capture.substr(i + 2, end - i - 2));
      std::string item;
      std::vector<int> params;
      while (std::getline(ss, item, ';')) params.push_back(item.empty() ? 0 : std::stoi(item));
      if (params.empty()) params.push_back(0);
      for (size_t p = 0; p < params.size(); ++p) {
        int v = params[p];
        if (v == 0) look.fg = 39, look.blink = false;
        else if (v == 5) look.blink = true;
        else if (v == 25) look.blink = false;
        else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97) || v == 39) look.fg = v;
        else if (v == 38 || v == 48) p += 2;  // extended colours: not ours
      }
      i = end + 1;
      continue;
    }
    if (capture.compare(i, text.size(), text) == 0) {
      result = look;
      result.found = true;
      if (!last) return result;
    }
    ++i;
  }
  return result;
}

// The background colours a capture sets.
std::set<int> Backgrounds(const std::string& capture) {
  std::set<int> found;
  for (size_t at = capture.find("\x1b["); at != std::string::npos; at = capture.find("\x1b[", at + 1)) {
    std::stringstream ss(capture.substr(at + 2, capture.find('m', at) - at - 2));
    for (std::string item; std::getline(ss, item, ';');) {
      int v = item.empty() ? 0 : std::atoi(item.c_str());
      if ((v >= 40 && v <= 49) || (v >= 100 && v <= 107)) found.insert(v);
    }
  }
  return found;
}

// The capture without the blank rows at its end, as ScreenText gives it.
std::string WithoutTrailingBlankRows(std::string s) {
  while (s.size() >= 2 && s[s.size() - 1] == '\n' && s[s.size() - 2] == '\n') s.pop_back();
  return s == "\n" ? "" : s;
}

long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

bool WaitForFile(const std::string& path, int timeout_ms = 20000) {
  long deadline = NowMs() + timeout_ms;
  while (!PathExists(path)) {
    if (NowMs() > deadline) return false;
    PollPause();
  }
  return true;
}

std::string Chomp(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

#define REQUIRE_TMUX() \
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed"

// A shell in the pane, with a short prompt, in the scratch folder; the probe
// and the program as ./p and ./r.
struct ShellPane {
  ScratchDir dir;
  std::unique_ptr<TmuxSession> tmux;
  ShellPane() {
    if (symlink(ProbePath().c_str(), (dir / "p").c_str()) != 0 ||
        symlink(BinaryPath().c_str(), (dir / "r").c_str()) != 0)
      ADD_FAILURE() << "cannot link the programs into the scratch folder";
    tmux = std::make_unique<TmuxSession>(kTestShell, dir.Path());
  }
  // Types a command line at the prompt and Enter.
  void Run(const std::string& line) {
    tmux->SendText(line);
    tmux->SendKeys({"Enter"});
  }
};

TEST(TerminalTmuxTest, ProbeScreensEqualTheModel) {
  REQUIRE_TMUX();
  for (const char* mode : {"glyphs", "wrap", "long"}) {
    ScratchDir dir;
    std::string dump = dir / "model.txt";
    TmuxSession tmux(ProbePath() + " " + mode + " " + dump, dir.Path());
    ASSERT_TRUE(tmux.Started());
    ASSERT_TRUE(WaitForFile(dump)) << mode;
    std::string model = ReadFileBytes(dump);
    std::string screen;
    EXPECT_TRUE(tmux.WaitFor([&](const std::string& s) { return WithoutTrailingBlankRows(s) == model; },
                             &screen))
        << mode << ": the terminal shows\n" << screen << "\nthe model holds\n" << model;
    // The cursor is put where the model has it before a key is read.
    std::string cursor = Chomp(ReadFileBytes(dump + ".cursor"));
    std::string shown;
    for (int i = 0; i < 100 && (shown = tmux.Cursor()) != cursor; ++i) PollPause();
    EXPECT_EQ(shown, cursor) << mode;

    if (std::string(mode) == "glyphs") {
      std::string colours = tmux.Capture(true);
      struct {
        const char* text;
        int fg;
      } cases[] = {{"C00", 30}, {"C01", 34}, {"C02", 32}, {"C03", 36}, {"C04", 31}, {"C05", 35},
                   {"C06", 33}, {"C07", 37}, {"C08", 90}, {"C09", 94}, {"C10", 92}, {"C11", 96},
                   {"C12", 91}, {"C13", 95}, {"C14", 93}, {"C15", 97}};
      for (const auto& c : cases) {
        Look look = LookOf(colours, c.text);
        EXPECT_TRUE(look.found) << c.text;
        EXPECT_EQ(look.fg, c.fg) << c.text;
        EXPECT_FALSE(look.blink) << c.text;
      }
      Look blink = LookOf(colours, "BLINK"), steady = LookOf(colours, "STEADY");
      EXPECT_EQ(blink.fg, 91);
      EXPECT_TRUE(blink.blink);
      EXPECT_EQ(steady.fg, 91);
      EXPECT_FALSE(steady.blink);
      EXPECT_EQ(Backgrounds(colours), std::set<int>{40}) << "the DOS screen's black, nothing else";
    }
  }
}

// Keys typed while nothing reads them are echoed by the terminal where its
// cursor stands; an Enter on the last row scrolls the real screen. The next
// batch draws the screen whole again.
TEST(TerminalTmuxTest, KeysEchoedWhileNoKeyIsReadLeaveTheScreenAsTheModel) {
  REQUIRE_TMUX();
  // Letters alone make no whole line, which the terminal would report as
  // input waiting: the batch must not trust the cursor anyway.
  struct {
    const char* what;
    int row;  // where the cursor waits
    std::string typed;
    bool enter;
  } cases[] = {
      {"Enter", 12, "", true},
      {"Enter on the last row", 25, "", true},
      {"letters and Enter", 12, "xyz", true},
      {"two lines", 24, "one\rtwo", true},
      {"letters alone", 12, "xyz", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::string dump = dir / "model.txt";
    TmuxSession tmux(ProbePath() + " echo " + dump + " " + std::to_string(c.row), dir.Path());
    ASSERT_TRUE(tmux.Started());
    ASSERT_TRUE(tmux.WaitForText("waiting:"));
    std::string before = tmux.Capture() + tmux.Cursor();
    if (!c.typed.empty()) tmux.SendText(c.typed);
    if (c.enter) tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor([&](const std::string& s) { return s + tmux.Cursor() != before; }))
        << "the terminal echoes";
    WriteFileBytes(dump + ".go", "");
    ASSERT_TRUE(WaitForFile(dump));
    std::string model = ReadFileBytes(dump);
    std::string screen;
    auto shows_model = [&](const std::string& s) { return WithoutTrailingBlankRows(s) == model; };
    EXPECT_TRUE(tmux.WaitFor(shows_model, &screen))
        << "the terminal shows\n" << screen << "\nthe model holds\n" << model;
    EXPECT_EQ(tmux.Cursor(), Chomp(ReadFileBytes(dump + ".cursor")));
    WriteFileBytes(dump + ".end", "");
  }
}

TEST(TerminalTmuxTest, KeysArriveAsDosKeyBytes) {
  REQUIRE_TMUX();
  ScratchDir dir;
  TmuxSession tmux(ProbePath() + " keys", dir.Path());
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitForText("keys"));
  ASSERT_TRUE(tmux.WaitForRawMode());
  struct {
    const char* key;  // tmux's name
    const char* bytes;
  } cases[] = {
      {"Left", "00 4B"},   {"Right", "00 4D"}, {"Insert", "00 52"}, {"Delete", "00 53"},
      {"Home", "00 47"},   {"End", "00 4F"},   {"PgDn", "00 51"},   {"PgUp", "00 49"},
      {"Up", "00 48"},     {"Down", "00 50"},  {"F1", "00 3B"},     {"F10", "00 44"},
      {"F12", "00 86"},    {"S-F6", "00 59"},  {"M-q", "00 10"},    {"M-m", "00 32"},
      {"BSpace", "08"},    {"Escape", "1B"},   {"C-z", "1A"},       {"C-\\", "1C"},
      {"Enter", "0D"},     {"Tab", "09"},      {"BTab", "00 0F"},   {"a", "61"},
      {"C-j", "0A"},
  };
  int n = 0;
  for (const auto& c : cases) {
    tmux.SendKeys({c.key});
    std::string line = std::to_string(++n) + ": " + c.bytes + "\n";
    std::string screen;
    ASSERT_TRUE(tmux.WaitForText(line, &screen)) << c.key << " should give " << c.bytes << "\n" << screen;
  }
  // Typed UTF-8 arrives as code page 437.
  tmux.SendText("\xC3\xA9");
  ASSERT_TRUE(tmux.WaitForText(std::to_string(++n) + ": 82\n"));
}

TEST(TerminalTmuxTest, CtrlCWhileWaitingForAKeyEndsWith255AndRestoresTheTerminal) {
  REQUIRE_TMUX();
  ShellPane pane;
  ASSERT_TRUE(pane.tmux->Started());
  ASSERT_TRUE(pane.tmux->WaitForText("prompt$"));
  pane.Run("stty -g >b; ./p keys; echo \"exit=$?\"; stty -g >a");
  ASSERT_TRUE(pane.tmux->WaitFor([](const std::string& s) { return s.rfind("keys\n", 0) == 0; }));
  ASSERT_TRUE(pane.tmux->WaitForRawMode());
  pane.tmux->SendKeys({"C-c"});
  std::string screen;
  ASSERT_TRUE(pane.tmux->WaitForText("\nexit=", &screen)) << screen;
  ASSERT_TRUE(pane.tmux->WaitForText("prompt$", &screen));
  EXPECT_NE(screen.find("keys\n^C\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("exit=255"), std::string::npos) << screen;
  ASSERT_TRUE(WaitForLineInFile(pane.dir / "a"));
  EXPECT_EQ(ReadFileBytes(pane.dir / "b"), ReadFileBytes(pane.dir / "a"));
}

// The process the pane's shell runs in the foreground.
int ChildOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int child = 0;
  in >> child;
  return child;
}

TEST(TerminalTmuxTest, FatalSignalRestoresTheTerminal) {
  REQUIRE_TMUX();
  ShellPane pane;
  ASSERT_TRUE(pane.tmux->Started());
  ASSERT_TRUE(pane.tmux->WaitForText("prompt$"));
  pane.Run("ulimit -c 0; stty -g >b; ./p keys; echo \"exit=$?\"; stty -g >a");
  ASSERT_TRUE(pane.tmux->WaitFor([](const std::string& s) { return s.rfind("keys\n", 0) == 0; }));
  ASSERT_TRUE(pane.tmux->WaitForRawMode());
  int probe = ChildOf(pane.tmux->PanePid());
  ASSERT_GT(probe, 0);
  ASSERT_EQ(kill(probe, SIGSEGV), 0);
  std::string screen;
  ASSERT_TRUE(pane.tmux->WaitForText("\nexit=", &screen)) << screen;
  EXPECT_NE(screen.find("exit=139"), std::string::npos) << screen;
  ASSERT_TRUE(WaitForLineInFile(pane.dir / "a"));
  EXPECT_EQ(ReadFileBytes(pane.dir / "b"), ReadFileBytes(pane.dir / "a"));
  // Attributes were reset: the shell's next line is in the terminal's colour.
  Look after = LookOf(pane.tmux->Capture(true), "exit=139");
  EXPECT_EQ(after.fg, 39);
}

TEST(TerminalTmuxTest, MissingSettingsMessage) {
  REQUIRE_TMUX();
  ShellPane pane;
  ASSERT_TRUE(pane.tmux->Started());
  ASSERT_TRUE(pane.tmux->WaitForText("prompt$"));
  long start = NowMs();
  pane.Run("stty -g >b; ./r; echo \"exit=$?\"; stty -g >a");
  std::string screen;
  ASSERT_TRUE(pane.tmux->WaitForText("\nexit=", &screen, 60000)) << screen;
  long elapsed = NowMs() - start;
  ASSERT_TRUE(pane.tmux->WaitForText("\nexit=2\nprompt$", &screen)) << screen;
  EXPECT_EQ(screen.rfind("File Not Found: RORORIDO.CFG\n"
                         "Type 'RORORIDO /C' at DOS prompt.\n"
                         "\n"
                         "rororido: " + pane.dir.Path() + ": no RORORIDO.CFG\n"
                         "exit=2\n"
                         "prompt$",
                         0),
            0u)
      << screen;
  // Two half-second beeps and five seconds with the message standing.
  EXPECT_GE(elapsed, 6000);

  std::string colours = pane.tmux->Capture(true);
  Look grey = LookOf(colours, "File Not Found: ");
  Look name = LookOf(colours, "RORORIDO.CFG");
  Look hint = LookOf(colours, "Type 'RORORIDO /C' at DOS prompt.");
  Look prompt = LookOf(colours, "prompt$", true);
  EXPECT_EQ(grey.fg, 37);
  EXPECT_FALSE(grey.blink);
  EXPECT_EQ(name.fg, 91);
  EXPECT_TRUE(name.blink);
  EXPECT_EQ(hint.fg, 97);
  EXPECT_FALSE(hint.blink);
  EXPECT_TRUE(prompt.found);
  EXPECT_EQ(prompt.fg, 39) << "the prompt after the program is in the terminal's own colour";
  EXPECT_FALSE(prompt.blink);
  ASSERT_TRUE(WaitForLineInFile(pane.dir / "a"));
  EXPECT_EQ(ReadFileBytes(pane.dir / "b"), ReadFileBytes(pane.dir / "a"));
}

// Before the first key read the terminal still echoes Ctrl-C itself; the
// program's own "^C" must land on it, not after it.
TEST(TerminalTmuxTest, CtrlCBeforeAnyKeyReadShowsOneCaretC) {
  REQUIRE_TMUX();
  ShellPane pane;
  ASSERT_TRUE(pane.tmux->Started());
  ASSERT_TRUE(pane.tmux->WaitForText("prompt$"));
  pane.Run("./r; echo \"exit=$?\"");
  ASSERT_TRUE(pane.tmux->WaitForText("RORORIDO.CFG"));
  pane.tmux->SendKeys({"C-c"});
  std::string screen;
  ASSERT_TRUE(pane.tmux->WaitForText("\nexit=", &screen)) << screen;
  EXPECT_EQ(screen.rfind("File Not Found: RORORIDO.CFG^C\nexit=255\n", 0), 0u) << screen;
}

TEST(TerminalTmuxTest, RunErrorAtTheStartAppearsBelowThePrompt) {
  REQUIRE_TMUX();
  ShellPane pane;
  // Settings whose data folder has no LASTON.DAT.
  WriteFileBytes(pane.dir / "RORORIDO.CFG", "DATA\r\nBULL\r\n");
  mkdir((pane.dir / "DATA").c_str(), 0777);
  ASSERT_TRUE(pane.tmux->Started());
  ASSERT_TRUE(pane.tmux->WaitForText("prompt$"));
  pane.Run("echo one; echo two; echo three; echo four");
  ASSERT_TRUE(pane.tmux->WaitForText("four\nprompt$"));
  pane.Run("./r; echo \"exit=$?\"");
  std::string screen;
  ASSERT_TRUE(pane.tmux->WaitForText("\nexit=", &screen)) << screen;
  // Rows 1-6: the first prompt, its output, the prompt of the run; the
  // message follows on row 7, and nothing was drawn over row 1.
  std::vector<std::string> rows;
  std::stringstream ss(screen);
  for (std::string row; std::getline(ss, row);) rows.push_back(row);
  ASSERT_GE(rows.size(), 8u) << screen;
  EXPECT_EQ(rows[0], "prompt$ echo one; echo two; echo three; echo four") << screen;
  EXPECT_EQ(rows[5], "prompt$ ./r; echo \"exit=$?\"") << screen;
  EXPECT_EQ(rows[6].rfind("Runtime error ", 0), 0u) << screen;
  EXPECT_EQ(screen.find("\nexit=0"), std::string::npos) << screen;
}

}  // namespace
