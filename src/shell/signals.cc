// Start-up rules and signals. Handlers only set a flag and write a byte to
// the self-pipe; the console acts on Break at its next operation.
#include "shell/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

volatile sig_atomic_t g_break = 0;
int g_wake[2] = {-1, -1};
constexpr int kCleanupSlots = 4;
SignalSafeHook volatile g_cleanups[kCleanupSlots] = {};

void OnBreakSignal(int) {
  int saved = errno;
  g_break = 1;
  if (g_wake[1] >= 0) {
    ssize_t ignored = ::write(g_wake[1], "!", 1);
    (void)ignored;
  }
  errno = saved;
}

void OnFatalSignal(int sig) {
  for (SignalSafeHook cleanup : g_cleanups)
    if (cleanup) cleanup();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open() takes the lowest free descriptor, which is this one.
      int opened = ::open("/dev/null", O_RDWR);
      if (opened != fd && opened >= 0) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
}

}  // namespace

void PrepareProcess() {
  OpenMissingStandardDescriptors();
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;

  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);

  struct sigaction sa = {};
  sa.sa_handler = OnBreakSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked call returns EINTR
  for (int sig : {SIGINT, SIGHUP, SIGTERM}) ::sigaction(sig, &sa, nullptr);

  struct sigaction fatal = {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) ::sigaction(sig, &fatal, nullptr);
}

bool BreakPending() { return g_break != 0; }

void ClearBreak() {
  g_break = 0;
  if (g_wake[0] >= 0) {
    char buf[64];
    while (::read(g_wake[0], buf, sizeof buf) > 0) {
    }
  }
}

void RaiseBreak() { OnBreakSignal(0); }

int BreakWakeFd() { return g_wake[0]; }

void AddSignalCleanup(SignalSafeHook cleanup) {
  for (SignalSafeHook volatile& slot : g_cleanups) {
    if (slot == cleanup) return;
    if (!slot) {
      slot = cleanup;
      return;
    }
  }
}
