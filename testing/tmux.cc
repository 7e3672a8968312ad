// Tests on a real terminal through tmux.
#include "testing/tmux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

bool TmuxAvailable() { return RunTool({"tmux", "-V"}).status == 0; }

std::string ProbePath() {
#ifdef CONSOLE_PROBE
  return CONSOLE_PROBE;
#else
  return "console_probe";
#endif
}

ToolRun RunTool(const std::vector<std::string>& argv, int timeout_ms) {
  ToolRun run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return run;
  }
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  long deadline = NowMs() + timeout_ms;
  for (;;) {
    long left = deadline - NowMs();
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd p = {out[0], POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.out.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

void PollPause() {
  timespec t = {0, 50 * 1000000L};
  nanosleep(&t, nullptr);
}

bool WaitForLineInFile(const std::string& path, int timeout_ms) {
  long deadline = NowMs() + timeout_ms;
  for (;;) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    if (!text.empty() && text.back() == '\n') return true;
    if (NowMs() > deadline) return false;
    PollPause();
  }
}

TmuxSession::TmuxSession(const std::string& command, const std::string& cwd) {
  static std::atomic<int> counter{0};
  socket_ = "rororido-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  // No status line: the pane is the whole 80 x 25 window. UTF-8 whatever the
  // locale of the test run.
  ToolRun start = RunTool({"tmux", "-u", "-f", "/dev/null", "-L", socket_, "new-session", "-d",
                           "-x", "80", "-y", "25", "-e", "LC_ALL=C.UTF-8", "-c", cwd, command, ";",
                           "set-option", "-g", "status", "off", ";",
                           "set-option", "-g", "remain-on-exit", "off"});
  if (start.status != 0) return;
  started_ = true;
  tty_ = Trimmed(Tmux({"display-message", "-p", "#{pane_tty}"}));
}

TmuxSession::~TmuxSession() {
  if (started_) RunTool({"tmux", "-L", socket_, "kill-server"});
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"tmux", "-u", "-L", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv).out;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", ":"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxSession::SendText(const std::string& text) { Tmux({"send-keys", "-t", ":", "-l", text}); }

void TmuxSession::SendBytes(const std::string& bytes) {
  std::vector<std::string> args = {"send-keys", "-t", ":", "-H"};
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    args.push_back(hex);
  }
  Tmux(args);
}

std::string TmuxSession::Capture(bool escapes, bool history, bool blanks) {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", ":"};
  if (escapes) args.push_back("-e");
  if (blanks) args.push_back("-N");
  if (history) args.insert(args.end(), {"-S", "-"});
  return Tmux(args);
}

std::string TmuxSession::Cursor() {
  std::string xy = Trimmed(Tmux({"display-message", "-p", "-t", ":", "#{cursor_x} #{cursor_y}"}));
  size_t space = xy.find(' ');
  if (space == std::string::npos) return xy;
  try {
    return std::to_string(std::stoi(xy.substr(0, space)) + 1) + " " +
           std::to_string(std::stoi(xy.substr(space + 1)) + 1);
  } catch (const std::exception&) {
    return xy;
  }
}

bool TmuxSession::WaitFor(const std::function<bool(const std::string&)>& ready, std::string* last,
                          bool escapes, int timeout_ms) {
  long deadline = NowMs() + timeout_ms;
  std::string screen;
  for (;;) {
    screen = Capture(escapes);
    if (ready(screen)) break;
    if (NowMs() > deadline) {
      if (last) *last = screen;
      return false;
    }
    PollPause();
  }
  if (last) *last = screen;
  return true;
}

bool TmuxSession::WaitForText(const std::string& text, std::string* last, int timeout_ms) {
  return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, last,
                 false, timeout_ms);
}

int TmuxSession::PanePid() {
  return std::atoi(Tmux({"display-message", "-p", "-t", ":", "#{pane_pid}"}).c_str());
}

int TmuxSession::CommandPid() {
  int pane = PanePid();
  std::ifstream in("/proc/" + std::to_string(pane) + "/task/" + std::to_string(pane) + "/children");
  int child = 0;
  in >> child;
  return child;
}

std::string TmuxSession::Format(const std::string& format) {
  return Trimmed(Tmux({"display-message", "-p", "-t", ":", format}));
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux({"resize-window", "-t", ":", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::RecordOutput(const std::string& path) {
  Tmux({"pipe-pane", "-o", "-t", ":", "cat >>'" + path + "'"});
}

bool TmuxSession::WriteToTty(const std::string& bytes) {
  int fd = ::open(tty_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return whole;
}

std::string TmuxSession::TerminalModes() { return Trimmed(RunTool({"stty", "-F", tty_, "-g"}).out); }

bool TmuxSession::WaitForRawMode(int timeout_ms) {
  long deadline = NowMs() + timeout_ms;
  while (NowMs() <= deadline) {
    std::string modes = RunTool({"stty", "-F", tty_, "-a"}).out;
    // Ours, not a shell's line editor: Ctrl-Z is a key.
    if (modes.find("-icanon") != std::string::npos && modes.find("susp = <undef>") != std::string::npos)
      return true;
    PollPause();
  }
  return false;
}

namespace {

// Polls what /proc/PID/FILE holds until `ready` says so.
bool WaitForProc(int pid, const char* file, const std::function<bool(const std::string&)>& ready,
                 int timeout_ms) {
  long deadline = NowMs() + timeout_ms;
  for (;;) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    if (ready(text.str())) return true;
    if (NowMs() > deadline) return false;
    PollPause();
  }
}

}  // namespace

bool WaitForBlockedWrite(int pid, int fd, int timeout_ms) {
  // "NR arg1 ...": the call it sleeps in and its first argument in hex.
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%d 0x%x ", SYS_write, fd);
  return WaitForProc(pid, "syscall", [&](const std::string& s) { return s.rfind(prefix, 0) == 0; },
                     timeout_ms);
}

bool WaitForStopped(int pid, int timeout_ms) {
  // "PID (NAME) STATE ...".
  return WaitForProc(pid, "stat", [](const std::string& s) {
    size_t paren = s.rfind(')');
    return paren != std::string::npos && s.compare(paren, 4, ") T ") == 0;
  }, timeout_ms);
}

bool WaitForGone(int pid, int timeout_ms) {
  long deadline = NowMs() + timeout_ms;
  while (kill(pid, 0) == 0) {
    if (NowMs() > deadline) return false;
    PollPause();
  }
  return true;
}
