// A bulletin run on a real terminal (tmux) while keys are typed: the run
// reads no key and leaves the terminal's modes alone, so the terminal echoes
// what is typed, and the progress screen must stay as it is meant to be.
// strace slows each bulletin's sync, so that the keys come while a writing
// row waits for its "Done.".
#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

#include "testing/fault_fixture.h"
#include "testing/tmux.h"

namespace {

// The pane's rows above the shell's "exit=" line: the run's screen.
std::string ScreenAboveExit(const std::string& capture) {
  size_t exit_line = capture.find("\nexit=");
  return exit_line == std::string::npos ? capture : capture.substr(0, exit_line + 1);
}

// Runs `line` in a pane's shell over the BBS of the fault tests, types
// `typed` and Enter once the .ASC row shows, and gives the run's screen.
std::string RunInPane(const std::string& line, const std::string& typed, bool type) {
  ScratchDir dir;
  WriteBbsWithOldBulletins();
  EXPECT_EQ(symlink(BinaryPath().c_str(), (dir / "r").c_str()), 0);
  TmuxSession tmux(kTestShell, dir.Path());
  EXPECT_TRUE(tmux.Started());
  EXPECT_TRUE(tmux.WaitForText("prompt$"));
  const std::string modes = tmux.TerminalModes();
  tmux.SendText(line + "; echo \"exit=$?\"");
  tmux.SendKeys({"Enter"});
  std::string screen;
  if (type) {
    EXPECT_TRUE(tmux.WaitForText("LOGON1.ASC :", &screen)) << screen;
    if (!typed.empty()) tmux.SendText(typed);
    tmux.SendKeys({"Enter"});
  }
  EXPECT_TRUE(tmux.WaitForText("\nexit=0", &screen, 60000)) << screen;
  EXPECT_EQ(tmux.TerminalModes(), modes);
  EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
  return ScreenAboveExit(screen);
}

TEST(TerminalEchoTest, KeysTypedDuringARunLeaveItsScreenWhole) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  if (RunTool({"strace", "-o", "/dev/null", "true"}).status != 0)
    GTEST_SKIP() << "strace is not installed or cannot trace here";
  const std::string meant = RunInPane("./r", "", false);
  ASSERT_NE(meant.find("LOGON1.AVT : Done."), std::string::npos) << meant;
  // LeakSanitizer cannot run under ptrace.
  const std::string slowed =
      "ASAN_OPTIONS=detect_leaks=0 strace -o /dev/null -e trace=fsync,fdatasync "
      "-e inject=fsync,fdatasync:delay_enter=1000000 ./r";
  struct {
    const char* what;
    std::string typed;
  } cases[] = {
      {"Enter", ""},
      {"a word and Enter", "hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunInPane(slowed, c.typed, true), meant);
  }
}

}  // namespace
