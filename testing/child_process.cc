// The steered child process of the fault tests.
#include "testing/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <gtest/gtest.h>

#include "testing/support.h"

long NowUs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000L + t.tv_nsec / 1000;
}

void SleepUs(long us) {
  timespec t{us / 1000000, (us % 1000000) * 1000};
  nanosleep(&t, nullptr);
}

Child::Child(const std::vector<std::string>& args, const std::string& cwd, bool killed)
    : Child(args, ChildOptions{.cwd = cwd, .killed = killed}) {}

Child::Child(const std::vector<std::string>& args, const ChildOptions& options) {
  int p[2];
  if (pipe(p) != 0) throw std::runtime_error("pipe");
  std::string binary = options.as_nobody ? BinaryPathForNobody() : BinaryPath();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!options.killed || std::string_view(*e).substr(0, 13) != "ASAN_OPTIONS=")
      env.emplace_back(*e);
  if (options.killed) {
    const char* asan = getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
  }
  // A setting replaces the inherited one: the first of a name is the one read.
  auto set = [&](const std::string& setting) {
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(setting);
  };
  // Nobody's own state folder, as HOME (root's) gives it none.
  if (options.as_nobody) set("XDG_STATE_HOME=" + NobodyStateHome());
  for (const std::string& e : options.env) set(e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid = fork();
  if (pid == 0) {
    dup2(p[0], 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(p[0]);
    close(p[1]);
    close(null);
    if (chdir(options.cwd.c_str()) != 0) _exit(121);
    if (options.as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(122);
    std::vector<char*> argv{binary.data()};
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  keys_peek = p[0];
  keys = p[1];
}

Child::~Child() {
  CloseKeys();
  if (keys_peek >= 0) close(keys_peek);
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

void Child::Type(const std::string& bytes) {
  ASSERT_EQ(write(keys, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void Child::CloseKeys() {
  if (keys >= 0) close(keys);
  keys = -1;
}

std::string Child::Proc(const char* what) const {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + what);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Child::CatchesBreak() const {
  std::string status = Proc("status");
  size_t at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
  unsigned long long all = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) all |= 1ull << (sig - 1);
  return (mask & all) == all;
}

bool Child::Sleeps() const {
  std::string stat = Proc("stat");
  size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos || stat.size() < close_paren + 3) return false;
  if (stat[close_paren + 2] != 'S') return false;
  int call = -1;
  std::sscanf(Proc("syscall").c_str(), "%d", &call);
  return call == 7 || call == 271 || call == 0;  // poll, ppoll, read
}

bool Child::WaitsForAKey() const {
  int unread = -1;
  if (ioctl(keys_peek, FIONREAD, &unread) != 0 || unread != 0) return false;
  return Sleeps();
}

bool Child::Await(bool (Child::*condition)() const) const {
  for (long start = NowUs(); NowUs() - start < kGiveUpMs * 1000; SleepUs(200))
    if ((this->*condition)()) return true;
  return false;
}

int Child::Wait() {
  int status = 0;
  for (long start = NowUs(); NowUs() - start < kGiveUpMs * 1000; SleepUs(200)) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  return -2;
}
