// The editor's menu on a real terminal (tmux), shared by the tests that
// do things to the terminal behind its back.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "testing/fault_fixture.h"
#include "testing/tmux.h"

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
