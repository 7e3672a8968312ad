// The real binary in a child process that a test steers while it runs:
// keys on a pipe that stays open until CloseKeys, signals, and waits for a
// state of the child, each bounded in time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Any wait for the child gives up after this long: a hang fails the test.
constexpr long kGiveUpMs = 20000;

long NowUs();
void SleepUs(long us);

struct ChildOptions {
  std::string cwd = ".";
  // Ended by the test with SIGKILL: the leak check of the sanitizer build,
  // which a kill can interrupt, is left out.
  bool killed = false;
  bool as_nobody = false;         // uid/gid 65534 (needs root)
  std::vector<std::string> env;   // NAME=value set for the child
};

// Standard output and error are discarded; the exit code tells.
struct Child {
  pid_t pid = -1;
  int keys = -1;        // write end
  int keys_peek = -1;   // a copy of the read end, to see what is unread

  explicit Child(const std::vector<std::string>& args, const ChildOptions& options = {});
  Child(const std::vector<std::string>& args, const std::string& cwd, bool killed = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Type(const std::string& bytes);
  void CloseKeys();
  std::string Proc(const char* what) const;
  // The child's Break handler is installed, for SIGINT, SIGTERM and SIGHUP
  // alike (they are installed one after the other).
  bool CatchesBreak() const;
  // The child sleeps in a poll, a read or a wait, with every key typed read.
  bool WaitsForAKey() const;
  // The child sleeps in a poll or a read (a lock wait polls).
  bool Sleeps() const;
  // Waits, bounded, until the condition holds: false if it never did.
  bool Await(bool (Child::*condition)() const) const;
  // The exit code, -1 for a death by signal, -2 for a hang.
  int Wait();
};
