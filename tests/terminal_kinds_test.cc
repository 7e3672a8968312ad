// The program on real terminals of other kinds (tmux, its output recorded
// byte for byte): TERM's description decides what is sent, a locale that is
// not UTF-8 gets ASCII only, the screen's background is the DOS black, keys
// typed before the first key read are never translated by the terminal, and
// every ending leaves the prompt on a fresh row.
#include <unistd.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "testing/fault_fixture.h"
#include "testing/support.h"
#include "testing/terminal_emulator.h"
#include "testing/tmux.h"

namespace {

#define REQUIRE_TMUX() \
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed"

// A pane's shell in a scratch BBS, its output recorded from the start.
struct RecordedPane {
  ScratchDir dir;
  std::unique_ptr<TmuxSession> tmux;
  std::string record;

  bool Start(bool bbs = true) {
    if (bbs) TestBbs().Write();
    if (symlink(BinaryPath().c_str(), (dir / "r").c_str()) != 0) return false;
    record = (dir / "pane.out");
    tmux = std::make_unique<TmuxSession>(kTestShell, dir.Path());
    if (!tmux->Started() || !tmux->WaitForText("prompt$")) return false;
    tmux->RecordOutput(record);
    return true;
  }
  // Runs `line` at the prompt.
  void Run(const std::string& line) {
    tmux->SendText(line);
    tmux->SendKeys({"Enter"});
  }
  // What the pane was sent once `text` is among it.
  std::string RecordedUpTo(const std::string& text) {
    std::string bytes;
    for (int i = 0; i < 400; ++i) {
      bytes = ReadFileBytes(record);
      if (bytes.find(text) != std::string::npos) break;
      PollPause();
    }
    return bytes;
  }
};

// The bytes a program wrote after the shell echoed its command line.
std::string AfterCommandLine(const std::string& recorded) {
  size_t line_end = recorded.find("\r\n");
  return line_end == std::string::npos ? recorded : recorded.substr(line_end + 2);
}

TEST(TerminalKindsTest, ATerminalThatCannotPlaceTheCursorGetsNoSequence) {
  REQUIRE_TMUX();
  struct {
    const char* term;   // as the shell sets it
    const char* named;  // as stderr names it
  } cases[] = {{"TERM=dumb", "TERM=dumb"}, {"-u TERM", "TERM is not set"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    RecordedPane pane;
    ASSERT_TRUE(pane.Start());
    std::string settings = ReadFileBytes(kSettingsPath);
    pane.Run(std::string("env ") + c.term + " ./r /C 2>err; echo \"exit=$?\"");
    std::string out = AfterCommandLine(pane.RecordedUpTo("exit=1"));
    EXPECT_EQ(out.substr(0, out.find("exit=")), "") << "nothing from /C";
    EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
    EXPECT_EQ(ReadFileBytes("err"),
              std::string("rororido: /C needs a terminal that can place the cursor; ") + c.named + "\n");
    EXPECT_EQ(ReadFileBytes(kSettingsPath), settings);
    // A bulletin run there writes the plain form, as to a file.
    unlink(kSettingsPath);
    pane.Run(std::string("env ") + c.term + " ./r; echo \"done=$?\"");
    out = pane.RecordedUpTo("done=0");
    out = out.substr(out.rfind("./r; echo"));
    EXPECT_NE(out.find("File Not Found: RORORIDO.CFG"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  }
}

// Every SGR sequence in `bytes` other than a reset.
std::string ColourCodes(const std::string& bytes) {
  std::string found;
  std::regex sgr("\x1b\\[([0-9;]*)m");
  for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sgr); it != std::sregex_iterator(); ++it)
    if ((*it)[1] != "" && (*it)[1] != "0") found += (*it)[1].str() + " ";
  return found;
}

// Bytes of 80 or more, and what comes before the first.
std::string HighBytes(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return bytes.substr(i > 40 ? i - 40 : 0, 60);
  return {};
}

TEST(TerminalKindsTest, WhatTheTerminalLacksIsNeverSent) {
  REQUIRE_TMUX();
  struct {
    const char* env;
    bool colours, utf8;
  } cases[] = {
      {"TERM=screen", true, true},
      {"TERM=vt100", false, true},
      {"LC_ALL=C", true, false},
      {"LC_ALL= LC_CTYPE=POSIX LANG=C.UTF-8", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    RecordedPane pane;
    ASSERT_TRUE(pane.Start());
    pane.Run(std::string("env ") + c.env + " ./r /C 2>err; echo \"exit=$?\"");
    ASSERT_TRUE(pane.tmux->WaitForText("Command Selection:"));
    pane.tmux->SendKeys({"q"});
    std::string out = AfterCommandLine(pane.RecordedUpTo("exit=0"));
    ASSERT_NE(out.find("Done!"), std::string::npos) << "the quit screen";
    EXPECT_EQ(ColourCodes(out).empty(), !c.colours) << ColourCodes(out);
    EXPECT_EQ(HighBytes(out).empty(), !c.utf8) << HighBytes(out);
    EXPECT_EQ(ReadFileBytes("err"), "");
  }
}

// What a recording holds of one kind of sequence: CSI ... `final`.
bool HasCsi(const std::string& bytes, char final) {
  return std::regex_search(bytes, std::regex(std::string("\x1b\\[[0-9;?]*") + final));
}

// BBS clients and older telnet and ssh clients send TERM=ansi: terminals
// without a scroll region, a reset or a wrap that can be turned off. /C
// draws and edits on them, sending only what their entries have.
TEST(TerminalKindsTest, TermsWithoutAScrollRegionOrAResetGetTheScreens) {
  REQUIRE_TMUX();
  for (const char* term : {"ansi", "cygwin", "sun", "vt100-nav"}) {
    SCOPED_TRACE(term);
    const TerminalKind* kind = FindTerminalKind(term);
    if (!kind) GTEST_SKIP() << "no terminfo entry for " << term << " here (ncurses-term has it)";
    RecordedPane pane;
    TestBbs bbs;
    // A value of four rows: the menu scrolls by a row, drawn anew.
    bbs.settings.MailerDir = std::string(250, 'm');
    bbs.Write();
    ASSERT_TRUE(pane.Start(false));
    std::string modes = pane.tmux->TerminalModes();
    pane.Run(std::string("TERM=") + term + " ./r /C 2>err; echo \"exit=$?\"");
    std::string screen;
    ASSERT_TRUE(pane.tmux->WaitForText("Command Selection:", &screen)) << screen;
    pane.tmux->SendKeys({"c"});
    ASSERT_TRUE(pane.tmux->WaitForText("Command Selection: c", &screen)) << screen;
    pane.tmux->SendKeys({"BSpace", "BSpace", "1", "2", "Enter"});
    ASSERT_TRUE(pane.tmux->WaitFor([](const std::string& s) { return s.find("Selection: c") == std::string::npos; },
                                   &screen))
        << screen;
    pane.tmux->SendKeys({"q"});
    ASSERT_TRUE(pane.tmux->WaitForText("exit=0", &screen)) << screen;
    EXPECT_NE(screen.find("Done!"), std::string::npos) << screen;
    Settings edited = bbs.settings;
    edited.NumberColor = "12";
    EXPECT_EQ(ReadFileBytes(kSettingsPath), SettingsText(edited));
    EXPECT_EQ(ReadFileBytes("err"), "");
    EXPECT_EQ(pane.tmux->TerminalModes(), modes) << "the terminal's modes back";

    std::string out = AfterCommandLine(pane.RecordedUpTo("exit=0"));
    out = out.substr(0, out.find("exit=0"));
    EXPECT_TRUE(kind->rules.region || !HasCsi(out, 'r')) << "a scroll region without csr";
    EXPECT_TRUE(kind->rules.sgr || !HasCsi(out, 'm')) << "SGR without sgr0 or colours";
    // The same bytes on a terminal that does what the entry says.
    Emulator strict(kind->rules);
    strict.Feed(out);
    EXPECT_TRUE(strict.faults.empty()) << strict.faults[0];
    EXPECT_EQ(strict.bottom_right, 0) << "row 25 column 80 written";
    EXPECT_TRUE(strict.autowrap) << "autowrap back on";
  }
}

TEST(TerminalKindsTest, ThePreviewOnATerminalSendsAsciiOutsideUtf8) {
  REQUIRE_TMUX();
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "LC_ALL=C");
    RecordedPane pane;
    ASSERT_TRUE(pane.Start());
    std::string env = utf8 ? "" : "LC_ALL=C ";
    pane.Run("./r >/dev/null; " + env + "./r --preview ANS; echo \"pre=$?\"");
    std::string out = AfterCommandLine(pane.RecordedUpTo("pre=0"));
    ASSERT_NE(out.find("Marla Quickfoot"), std::string::npos) << out;
    EXPECT_EQ(HighBytes(out).empty(), !utf8) << HighBytes(out);
  }
}

TEST(TerminalKindsTest, AnUnknownTermKeepsTheSequencesAndSaysSoOnce) {
  REQUIRE_TMUX();
  RecordedPane pane;
  ASSERT_TRUE(pane.Start());
  pane.Run("TERM=no-such-terminal ./r /C 2>err; echo \"exit=$?\"");
  ASSERT_TRUE(pane.tmux->WaitForText("Command Selection:"));
  pane.tmux->SendKeys({"q"});
  ASSERT_TRUE(pane.tmux->WaitForText("exit=0"));
  EXPECT_EQ(ReadFileBytes("err"),
            "rororido: TERM=no-such-terminal is not a known terminal; xterm's sequences are used\n");
}

TEST(TerminalKindsTest, TheMenuIsDrawnOnBlack) {
  REQUIRE_TMUX();
  RecordedPane pane;
  ASSERT_TRUE(pane.Start());
  pane.Run("./r /C");
  std::string screen;
  ASSERT_TRUE(pane.tmux->WaitForText("Command Selection:", &screen));
  screen = pane.tmux->Capture(true);
  // The background is set before the first cell, and never changed: every
  // cell is black, blank ones included.
  std::regex background("\x1b\\[(?:[0-9;]*;)?(4[0-9])(?:;[0-9;]*)?m");
  std::smatch first;
  ASSERT_TRUE(std::regex_search(screen, first, background)) << screen;
  EXPECT_EQ(first[1], "40");
  std::string before = std::regex_replace(first.prefix().str(), std::regex("\x1b\\[[0-9;]*m"), "");
  EXPECT_EQ(before, "") << screen;
  std::string rest = first.suffix();
  EXPECT_FALSE(std::regex_search(rest, background)) << screen;
  EXPECT_EQ(rest.find("\x1b[0m"), std::string::npos) << screen;
  pane.tmux->SendKeys({"q"});
}

TEST(TerminalKindsTest, KeysTypedDuringTheCreationPauseAreKeysNotLineEnds) {
  REQUIRE_TMUX();
  RecordedPane pane;
  ASSERT_TRUE(pane.Start());
  unlink(kSettingsPath);
  pane.Run("./r /C; echo \"exit=$?\"");
  ASSERT_TRUE(pane.tmux->WaitForText("Creating new configuration file"));
  pane.tmux->SendKeys({"b", "x", "y", "z", "Left", "Up", "Enter"});
  std::string screen;
  ASSERT_TRUE(pane.tmux->WaitForText("Command Selection:", &screen));
  pane.tmux->SendKeys({"q"});
  ASSERT_TRUE(pane.tmux->WaitForText("exit=0", &screen)) << screen;
  std::string saved = ReadFileBytes(kSettingsPath);
  int lines = 0;
  for (size_t i = 0; i < saved.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(saved[i]);
    if (b == '\r' && i + 1 < saved.size() && saved[i + 1] == '\n') {
      ++lines;
      ++i;
      continue;
    }
    EXPECT_GE(b, 0x20) << "byte " << i << " of the saved file";
  }
  EXPECT_EQ(lines, 14);
}

TEST(TerminalKindsTest, TheMissingFolderScreenEndsOnAFreshRow) {
  REQUIRE_TMUX();
  RecordedPane pane;
  ASSERT_TRUE(pane.Start());
  pane.Run("./r /C; echo \"exit=$?\"");
  ASSERT_TRUE(pane.tmux->WaitForText("Command Selection:"));
  pane.tmux->SendKeys({"a", "End", "X", "Enter"});
  std::string screen;
  ASSERT_TRUE(pane.tmux->WaitForText("Hit Enter", &screen, 30000)) << screen;
  pane.tmux->SendKeys({"Enter"});
  ASSERT_TRUE(pane.tmux->WaitForText("exit=0", &screen)) << screen;
  std::stringstream rows(screen);
  std::string row, before;
  while (std::getline(rows, row) && row.find("exit=0") == std::string::npos) before = row;
  EXPECT_EQ(row, "exit=0") << screen;
  EXPECT_NE(before.find("Hit Enter"), std::string::npos) << screen;
}

}  // namespace
