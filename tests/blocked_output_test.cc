// Break while a write to standard output blocks: a terminal whose output
// was stopped with Ctrl-S (tmux), and a full pipe that nobody reads.
// SIGINT, SIGTERM and SIGHUP still end the command with 255, the bulletins
// old or complete, no temporary file left, the terminal's modes as they
// were.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fault_fixture.h"
#include "testing/tmux.h"

namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};

long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

TEST(BlockedOutputTest, BreakEndsARunWhoseTerminalWasStoppedWithCtrlS) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  for (int sig : kBreakSignals) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    ScratchDir dir;
    WriteBbsWithOldBulletins();
    const auto old = Snapshot(kBulletinFiles);
    ASSERT_EQ(symlink(BinaryPath().c_str(), (dir / "r").c_str()), 0);
    TmuxSession tmux(kTestShell, dir.Path());
    ASSERT_TRUE(tmux.Started());
    ASSERT_TRUE(tmux.WaitForText("prompt$"));
    const std::string modes = tmux.TerminalModes();
    tmux.SendText("./r; echo \"exit=$?\"");
    tmux.SendKeys({"C-s"});
    tmux.SendKeys({"Enter"});
    int pid = 0;
    for (long deadline = NowMs() + 20000; pid == 0 && NowMs() < deadline;) {
      pid = tmux.CommandPid();
      if (pid == 0) PollPause();
    }
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForBlockedWrite(pid, 1)) << "the run's first batch waits for the terminal";
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_TRUE(WaitForGone(pid, 10000)) << "the run ends while its terminal is stopped";
    tmux.SendKeys({"C-q"});
    std::string screen;
    EXPECT_TRUE(tmux.WaitForText("exit=255\nprompt$", &screen)) << screen;
    EXPECT_EQ(tmux.TerminalModes(), modes);
    EXPECT_EQ(Snapshot(kBulletinFiles), old);
    EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
  }
}

// The binary with standard output a pipe that is already full and that
// nobody reads; the screen goes out only at the end, so that is where it
// waits.
pid_t StartWithFullPipe(const std::vector<std::string>& args, int* read_end) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  fcntl(p[1], F_SETFL, O_NONBLOCK);
  char block[4096] = {};
  while (write(p[1], block, sizeof block) > 0) {
  }
  fcntl(p[1], F_SETFL, 0);
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(p[1], 1);
    dup2(null_fd, 2);
    std::string binary = BinaryPath();
    std::vector<char*> argv = {binary.data()};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(p[1]);
  *read_end = p[0];
  return pid;
}

// Waits for the child's exit code; -1 when it ended by a signal, -2 when it
// had to be killed.
int WaitForExit(pid_t pid, int timeout_ms) {
  int status = 0;
  for (long deadline = NowMs() + timeout_ms; waitpid(pid, &status, WNOHANG) == 0;) {
    if (NowMs() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    PollPause();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The run's screen goes out at its end, after the bulletins; the preview
// writes each bulletin as it reads it.
TEST(BlockedOutputTest, BreakEndsACommandWhoseOutputPipeNobodyReads) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool writes_bulletins;
  } commands[] = {
      {"a bulletin run", {}, true},
      {"the preview", {"--preview"}, false},
  };
  for (const auto& c : commands) {
    for (int sig : kBreakSignals) {
      SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(sig));
      ScratchDir dir;
      WriteBbsWithOldBulletins();
      ASSERT_EQ(RunBinary({}).exit_code, 0);
      const auto complete = Snapshot(kBulletinFiles);
      WriteOldBulletins();
      const auto old = Snapshot(kBulletinFiles);
      int read_end = -1;
      pid_t pid = StartWithFullPipe(c.args, &read_end);
      ASSERT_GT(pid, 0);
      ASSERT_TRUE(WaitForBlockedWrite(pid, 1)) << "the output waits for the pipe";
      ASSERT_EQ(kill(pid, sig), 0);
      EXPECT_EQ(WaitForExit(pid, 10000), 255);
      close(read_end);
      EXPECT_EQ(Snapshot(kBulletinFiles), c.writes_bulletins ? complete : old);
      EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
    }
  }
}

}  // namespace
