// SIGINT, SIGTERM and SIGHUP on a real terminal (tmux) while the editor or
// the converter waits for a key or pauses: exit code 255, the settings file
// as it was, and the terminal's modes as they were before (stty -g).
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "testing/fault_fixture.h"
#include "testing/tmux.h"

namespace {

// The process the pane's shell runs in the foreground.
int ChildOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int child = 0;
  in >> child;
  return child;
}

struct Place {
  const char* name;
  const char* command;  // after ./r
  std::vector<std::string> keys;
  const char* shown;  // on the screen once the program waits there
};

TEST(TerminalBreakTest, SignalsRestoreTheTerminalAndKeepTheSettings) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const Place places[] = {
      {"menu", "/C", {}, "Command Selection:"},
      {"field", "/C", {"C", "BSpace", "9"}, "Command Selection: C"},
      {"missing-file pause", "/C", {"A", "BSpace", "BSpace", "BSpace", "BSpace", "N", "Enter"},
       "Error Does Not Exist: N"},
      {"converter prompt", "/U", {}, "Are You Sure? [No]:"},
      {"converter field", "/U", {"y", "X"}, "Path.\n : X"},
  };
  for (const Place& p : places) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(p.name) + ", signal " + std::to_string(sig));
      ScratchDir dir;
      TestBbs().Write();
      if (std::string(p.command) == "/U") {
        std::vector<std::string> old = SettingLines(TestSettings());
        old.resize(12);
        WriteFileBytes(kSettingsPath, SettingsText(old));
      }
      const std::string before = ReadFileBytes(kSettingsPath);
      ASSERT_EQ(symlink(BinaryPath().c_str(), (dir / "r").c_str()), 0);
      TmuxSession tmux(kTestShell, dir.Path());
      ASSERT_TRUE(tmux.Started());
      ASSERT_TRUE(tmux.WaitForText("prompt$"));
      tmux.SendText(std::string("stty -g >b; ./r ") + p.command + "; echo \"exit=$?\"; stty -g >a");
      tmux.SendKeys({"Enter"});
      ASSERT_TRUE(tmux.WaitForRawMode());
      if (!p.keys.empty()) tmux.SendKeys(p.keys);
      std::string screen;
      ASSERT_TRUE(tmux.WaitForText(p.shown, &screen)) << screen;
      int pid = ChildOf(tmux.PanePid());
      ASSERT_GT(pid, 0);
      ASSERT_EQ(kill(pid, sig), 0);
      ASSERT_TRUE(tmux.WaitForText("exit=", &screen)) << screen;
      EXPECT_NE(screen.find("exit=255"), std::string::npos) << screen;
      ASSERT_TRUE(WaitForLineInFile(dir / "a"));
      EXPECT_EQ(ReadFileBytes(dir / "a"), ReadFileBytes(dir / "b"));
      EXPECT_EQ(ReadFileBytes(kSettingsPath), before);
      EXPECT_EQ(TemporaryFiles("."), std::vector<std::string>{});
    }
  }
}

}  // namespace
