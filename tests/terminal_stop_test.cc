// The editor on a real terminal (tmux) stopped by another process and
// continued, resized, or written over behind its back: the terminal is put
// back while it is stopped, and the screen is drawn again from the model at
// once, without waiting for a key; a new value lands in its own row however
// the cursor was moved, Ctrl-L draws the screen anew, and a screen too
// small shows why.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/editor_pane.h"
#include "testing/fault_fixture.h"
#include "testing/tmux.h"

namespace {

#define REQUIRE_TMUX() \
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed"

TEST(TerminalStopTest, AStopPutsTheTerminalBackAndTheContinueDrawsTheScreenAgain) {
  REQUIRE_TMUX();
  EditorPane pane;
  // The shell goes on with the rest of a line when a job stops.
  ASSERT_TRUE(pane.Start("./r /C"));
  ASSERT_TRUE(pane.StopWith(SIGTSTP));
  EXPECT_EQ(pane.tmux->TerminalModes(), pane.modes) << "the shell's modes while it is stopped";
  EXPECT_EQ(pane.tmux->Format("#{wrap_flag} #{scroll_region_upper}-#{scroll_region_lower} "
                              "#{cursor_flag}"),
            "1 0-24 1")
      << "autowrap, the scroll region and the cursor";
  std::string colours = pane.tmux->Capture(true);
  size_t stopped = colours.find("[1] + Stopped");
  ASSERT_NE(stopped, std::string::npos) << colours;
  std::string before = colours.substr(colours.rfind('\n', stopped) + 1, stopped);
  before = before.substr(0, before.find("[1] + Stopped"));
  EXPECT_TRUE(before.ends_with("\x1b[39m\x1b[49m")) << "the shell's text in its own colours:\n"
                                                    << colours;
  pane.Fg();
  pane.Quit();
}

// SIGSTOP cannot be caught: the terminal stays as the program left it, and
// a shell that takes it back puts its own modes back (as bash does).
TEST(TerminalStopTest, AfterAStopThatCouldNotBeCaughtFgBringsTheModesAndTheScreenBack) {
  REQUIRE_TMUX();
  EditorPane pane;
  ASSERT_TRUE(pane.Start("./r /C"));
  ASSERT_TRUE(pane.StopWith(SIGSTOP));
  ASSERT_EQ(RunTool({"stty", "-F", pane.tmux->Tty(), pane.modes}).status, 0);
  pane.Fg();
  pane.Quit();
}

// What befalls the terminal while the editor waits for a key, and how the
// program learns of it.
struct Mishap {
  const char* what;
  bool scribble;     // something else writes over the screen first
  int signal;        // then this signal, 0 for none
  bool resize;       // or the window is made smaller and large again
};

TEST(TerminalStopTest, AResizeOrAContinueDrawsTheScreenAgainAtOnce) {
  REQUIRE_TMUX();
  const Mishap mishaps[] = {
      {"written over, then SIGWINCH", true, SIGWINCH, false},
      {"written over, then SIGCONT", true, SIGCONT, false},
      {"made smaller and large again", false, 0, true},
  };
  for (const Mishap& m : mishaps) {
    SCOPED_TRACE(m.what);
    EditorPane pane;
    ASSERT_TRUE(pane.Start("./r /C; echo \"exit=$?\""));
    if (m.scribble) {
      int fd = open(pane.tmux->Tty().c_str(), O_WRONLY | O_NOCTTY);
      ASSERT_GE(fd, 0);
      const char junk[] = "\x1b[H\x1b[2J\x1b[44mjunk over the menu\r\n\r\n";
      ASSERT_EQ(write(fd, junk, sizeof junk - 1), static_cast<ssize_t>(sizeof junk - 1));
      close(fd);
      ASSERT_TRUE(pane.tmux->WaitForText("junk over the menu"));
    }
    if (m.signal) {
      ASSERT_EQ(kill(pane.pid, m.signal), 0);
    }
    if (m.resize) {
      pane.tmux->Resize(40, 10);
      ASSERT_TRUE(pane.tmux->WaitFor([&](const std::string&) {
        return pane.tmux->Format("#{window_width}x#{window_height}") == "40x10";
      }));
      pane.tmux->Resize(80, 25);
    }
    std::string screen;
    EXPECT_TRUE(pane.ShowsTheMenu(&screen)) << screen;
    EXPECT_TRUE(pane.tmux->WaitForRawMode()) << "the program's modes are back";
    pane.Quit();
  }
}

// The pane's rows, one a line, as Capture gives them.
std::vector<std::string> Rows(const std::string& capture) {
  std::vector<std::string> rows;
  std::stringstream in(capture);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

TEST(TerminalStopTest, AValueTypedAfterAWriteBehindItsBackLandsInItsRowAndCtrlLRepairsTheRest) {
  REQUIRE_TMUX();
  EditorPane pane;
  ASSERT_TRUE(pane.Start("./r /C; echo \"exit=$?\""));
  std::vector<std::string> menu = Rows(pane.tmux->Capture());
  std::string cursor = pane.tmux->Cursor();
  ASSERT_GE(menu.size(), 6u);
  const std::string row6 = "C. Caller Number                 : ";
  ASSERT_EQ(menu[5], row6 + "14");
  pane.tmux->SendKeys({"c", "Left", "Left", "7"});
  std::string screen;
  ASSERT_TRUE(pane.tmux->WaitFor([&](const std::string& s) { return Rows(s)[5] == row6 + "71"; }, &screen))
      << screen;
  // A message moves the terminal's cursor: the next key is drawn where it went.
  ASSERT_TRUE(pane.tmux->WriteToTty("\x1b[10;1HMessage from root: going down\r\n"));
  ASSERT_TRUE(pane.tmux->WaitForText("going down"));
  pane.tmux->SendKeys({"0", "Enter"});
  std::vector<std::string> expected = menu;
  expected[5] = row6 + "70";
  EXPECT_TRUE(pane.tmux->WaitFor([&](const std::string& s) { return Rows(s)[5] == expected[5]; }, &screen))
      << "the new value in its own row:\n" << screen;
  EXPECT_NE(ReadFileBytes(kSettingsPath).find("LOGON1\r\n70\r\n"), std::string::npos);
  pane.tmux->SendKeys({"C-l"});
  std::string want;
  for (const std::string& row : expected) want += row + "\n";
  EXPECT_TRUE(pane.tmux->WaitFor([&](const std::string& s) { return s == want; }, &screen))
      << "after Ctrl-L:\n" << screen;
  EXPECT_EQ(pane.tmux->Cursor(), cursor);
  pane.Quit();
}

TEST(TerminalStopTest, AScreenBelow80x25ShowsANoticeAndTheMenuComesBackWhenItGrows) {
  REQUIRE_TMUX();
  EditorPane pane;
  ASSERT_TRUE(pane.Start("./r /C; echo \"exit=$?\""));
  pane.tmux->Resize(60, 20);
  std::string screen;
  EXPECT_TRUE(pane.tmux->WaitForText("needs a terminal of 80x25 or more; this one is 60x20", &screen))
      << screen;
  EXPECT_EQ(screen.find("Command Selection"), std::string::npos) << screen;
  pane.tmux->Resize(80, 25);
  EXPECT_TRUE(pane.ShowsTheMenu(&screen)) << "grown again:\n" << screen;
  pane.tmux->Resize(70, 25);
  EXPECT_TRUE(pane.tmux->WaitForText("this one is 70x25", &screen)) << screen;
  // Keys are read as usual: Q quits, on a fresh row below the notice.
  pane.tmux->SendKeys({"q"});
  EXPECT_TRUE(pane.tmux->WaitForText("exit=0", &screen)) << screen;
  EXPECT_EQ(Rows(screen)[1], "exit=0") << screen;
  EXPECT_EQ(pane.tmux->TerminalModes(), pane.modes);
}

// Until the terminal's input queue is empty: the program has read every
// key sent to it.
bool KeysRead(const std::string& tty) {
  int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int queued = 1;
  for (int i = 0; i < 400 && queued > 0; ++i) {
    if (ioctl(fd, FIONREAD, &queued) != 0) break;
    if (queued > 0) PollPause();
  }
  close(fd);
  return queued == 0;
}

// Typed behind the notice, a key would land in the hidden field unseen and
// be saved once the terminal grew.
TEST(TerminalStopTest, KeysBehindTheNoticeNeverReachAField) {
  REQUIRE_TMUX();
  EditorPane pane;
  ASSERT_TRUE(pane.Start("./r /C; echo \"exit=$?\""));
  const std::string settings = ReadFileBytes(kSettingsPath);
  const std::string menu = pane.tmux->Capture();
  std::string screen;
  pane.tmux->SendKeys({"a"});
  ASSERT_TRUE(pane.tmux->WaitForText("Command Selection: a", &screen)) << screen;
  pane.tmux->Resize(70, 22);
  ASSERT_TRUE(pane.tmux->WaitForText("this one is 70x22", &screen)) << screen;
  pane.tmux->SendKeys({"X"});
  ASSERT_TRUE(KeysRead(pane.tmux->Tty()));
  pane.tmux->Resize(80, 25);
  ASSERT_TRUE(pane.tmux->WaitForText("Command Selection: a", &screen)) << screen;
  EXPECT_EQ(Rows(screen)[3].substr(0, 40), "A. DATA File Directory [No '\\']  : DATA") << screen;
  pane.tmux->SendKeys({"Enter"});
  EXPECT_TRUE(pane.tmux->WaitFor([&](const std::string& s) { return s == menu; }, &screen))
      << "the menu back:\n" << screen;
  EXPECT_EQ(ReadFileBytes(kSettingsPath), settings);
  // At the menu keys act as ever: Q quits.
  pane.tmux->Resize(70, 22);
  ASSERT_TRUE(pane.tmux->WaitForText("this one is 70x22", &screen)) << screen;
  pane.tmux->SendKeys({"q"});
  EXPECT_TRUE(pane.tmux->WaitForText("exit=0", &screen)) << screen;
  EXPECT_EQ(pane.tmux->TerminalModes(), pane.modes);
}

TEST(TerminalStopTest, StartedOnA60x20ScreenTheEditorShowsTheNoticeUntilItGrows) {
  REQUIRE_TMUX();
  ScratchDir dir;
  TestBbs().Write();
  ASSERT_EQ(symlink(BinaryPath().c_str(), (dir / "r").c_str()), 0);
  TmuxSession tmux(kTestShell, dir.Path());
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitForText("prompt$"));
  tmux.Resize(60, 20);
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) {
    return tmux.Format("#{window_width}x#{window_height}") == "60x20";
  }));
  tmux.SendText("./r /C; echo \"exit=$?\"");
  tmux.SendKeys({"Enter"});
  std::string screen;
  ASSERT_TRUE(tmux.WaitForText("needs a terminal of 80x25 or more; this one is 60x20", &screen)) << screen;
  ASSERT_TRUE(tmux.WaitForRawMode());
  EXPECT_EQ(screen.find("Command Selection"), std::string::npos) << screen;
  tmux.Resize(80, 25);
  ASSERT_TRUE(tmux.WaitForText("Command Selection:", &screen)) << screen;
  std::vector<std::string> rows = Rows(screen);
  ASSERT_GE(rows.size(), 24u) << screen;
  EXPECT_EQ(rows[5], "C. Caller Number                 : 14") << screen;
  EXPECT_EQ(screen.find("needs a terminal"), std::string::npos) << screen;
  tmux.SendKeys({"q"});
  EXPECT_TRUE(tmux.WaitForText("exit=0", &screen)) << screen;
}

}  // namespace
