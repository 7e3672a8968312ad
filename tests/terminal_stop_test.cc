// The editor on a real terminal (tmux) stopped by another process and
// continued, resized, or written over behind its back: the terminal is put
// back while it is stopped, and the screen is drawn again from the model at
// once, without waiting for a key.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "fault_fixture.h"
#include "shell/tmux_support.h"

namespace {

// The editor's menu in a pane's interactive shell, with the BBS of the
// fault tests.
struct EditorPane {
  ScratchDir dir;
  std::unique_ptr<TmuxSession> tmux;
  std::string modes;  // the shell's terminal modes
  std::string menu;   // the menu as the pane showed it, colours included
  int pid = 0;

  // `line` runs the editor; it echoes "exit=" and the code after it, or
  // another line does.
  bool Start(const std::string& line) {
    TestBbs().Write();
    if (symlink(BinaryPath().c_str(), (dir / "r").c_str()) != 0) return false;
    tmux = std::make_unique<TmuxSession>(kTestShell, dir.Path());
    if (!tmux->Started() || !tmux->WaitForText("prompt$")) return false;
    modes = tmux->TerminalModes();
    tmux->SendText(line);
    tmux->SendKeys({"Enter"});
    if (!tmux->WaitForRawMode() || !tmux->WaitForText("Command Selection:")) return false;
    pid = tmux->CommandPid();
    menu = tmux->Capture(true);
    return pid > 0;
  }
  // Waits until the pane shows the menu again, exactly.
  bool ShowsTheMenu(std::string* shown) {
    return tmux->WaitFor([&](const std::string& s) { return s == menu; }, shown, true);
  }
  // Stopped by `sig`, as the shell reports.
  bool StopWith(int sig) {
    return kill(pid, sig) == 0 && WaitForStopped(pid) && tmux->WaitForText("Stopped");
  }
  // `fg` at the shell: the program's modes and its screen come back.
  void Fg() {
    tmux->SendText("fg; echo \"exit=$?\"");
    tmux->SendKeys({"Enter"});
    EXPECT_TRUE(tmux->WaitForRawMode()) << "the program's modes are back";
    std::string screen;
    EXPECT_TRUE(ShowsTheMenu(&screen)) << "after fg:\n" << screen;
  }
  // Q quits with 0; the shell's modes are back.
  void Quit() {
    tmux->SendKeys({"q"});
    EXPECT_TRUE(tmux->WaitForText("exit=0"));
    EXPECT_EQ(tmux->TerminalModes(), modes);
  }
};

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

}  // namespace
