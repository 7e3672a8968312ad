// Waits that Break cuts short: each polls Break's self-pipe beside what it
// waits for, so a signal wakes it.
#include "base/break_wait.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "base/signals.h"

namespace {

long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Waits until `fd` (none when -1) is readable: 1; `deadline` (none when -1)
// has passed: 0; Break is pending or poll failed: -1.
int PollUntil(int fd, long deadline, WakeHook on_wake) {
  while (!BreakPending()) {
    long left = deadline < 0 ? -1 : deadline - NowMs();
    if (deadline >= 0 && left < 0) left = 0;
    pollfd fds[2] = {{BreakWakeFd(), POLLIN, 0}, {fd, POLLIN, 0}};
    int ready = ::poll(fds, 2, static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (fds[0].revents) {
      if (BreakPending()) return -1;
      ClearWake();
      if (on_wake) on_wake();
      continue;
    }
    return ready > 0 ? 1 : 0;
  }
  return -1;
}

}  // namespace

int ReadInputBytes(unsigned char* buf, size_t size, int timeout_ms, WakeHook on_wake) {
  long deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
  for (;;) {
    int ready = PollUntil(0, deadline, on_wake);
    if (ready <= 0) return ready;
    ssize_t n = ::read(0, buf, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n > 0 ? static_cast<int>(n) : -1;
  }
}

void SleepUnlessBreak(int ms, WakeHook on_wake) { PollUntil(-1, NowMs() + ms, on_wake); }
