// Start-up rules and signals. Handlers only set a flag and write a byte to
// the self-pipe; the console acts on Break at its next operation.
#include "base/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_continue = 0;
volatile sig_atomic_t g_resize = 0;
int g_wake[2] = {-1, -1};
int g_watchers = 0;
constexpr int kCleanupSlots = 4;
SignalSafeHook volatile g_cleanups[kCleanupSlots] = {};

void Wake() {
  if (g_wake[1] >= 0) {
    ssize_t ignored = ::write(g_wake[1], "!", 1);
    (void)ignored;
  }
}

void OnBreakSignal(int) {
  int saved = errno;
  g_break = 1;
  Wake();
  errno = saved;
}

void OnTerminalSignal(int sig) {
  int saved = errno;
  if (sig == SIGTSTP) g_stop = 1;
  if (sig == SIGCONT) {
    g_continue = 1;
    g_stop = 0;
  }
  if (sig == SIGWINCH) g_resize = 1;
  Wake();
  errno = saved;
}

void SetTerminalHandlers(void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // The waits wake on the self-pipe; other calls need not see EINTR.
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) ::sigaction(sig, &sa, nullptr);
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
  ClearWake();
}

void ClearWake() {
  if (g_wake[0] >= 0) {
    char buf[64];
    while (::read(g_wake[0], buf, sizeof buf) > 0) {
    }
  }
}

void RaiseBreak() { OnBreakSignal(0); }

int BreakWakeFd() { return g_wake[0]; }

void WatchTerminalSignals() {
  if (g_watchers++ == 0) SetTerminalHandlers(OnTerminalSignal);
}

void UnwatchTerminalSignals() {
  if (g_watchers > 0 && --g_watchers == 0) {
    SetTerminalHandlers(SIG_DFL);
    g_stop = 0;
    g_continue = 0;
    g_resize = 0;
  }
}

unsigned TakeTerminalSignals() {
  unsigned taken = 0;
  if (g_stop) {
    g_stop = 0;
    taken |= kTerminalStop;
  }
  if (g_continue) {
    g_continue = 0;
    taken |= kTerminalContinue;
  }
  if (g_resize) {
    g_resize = 0;
    taken |= kTerminalResize;
  }
  return taken;
}

void StopAsSigtstp() {
  struct sigaction stop = {}, caught = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &caught);
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &caught, nullptr);
}

void AddSignalCleanup(SignalSafeHook cleanup) {
  for (SignalSafeHook volatile& slot : g_cleanups) {
    if (slot == cleanup) return;
    if (!slot) {
      slot = cleanup;
      return;
    }
  }
}
