// flock with LOCK_NB, retried every few milliseconds until the lock is had,
// the time is up, or Break is pending.
#include "files/lock.h"

#include <cerrno>
#include <cstdint>

#include "base/break_wait.h"
#include "base/host.h"
#include "base/signals.h"

namespace {

constexpr int kPollMs = 10;

}  // namespace

bool LocksUnsupported(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == EINVAL; }

void LockFile(int fd, LockKind kind, std::string_view path, Where where) {
  const int operation = (kind == LockKind::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int64_t deadline = -1;
  // The tries bound the wait too, should the clock fail.
  for (int tries = 0;; ++tries) {
    if (HostLockOwnFile(fd, operation) == 0) return;
    int err = errno;
    if (LocksUnsupported(err)) return;
    if (err != EWOULDBLOCK) RunErrorForErrno(err, path, where);
    int64_t now = HostMonotonicMs();
    if (deadline < 0 && now >= 0) deadline = now + kLockWaitMs;
    if ((deadline >= 0 && now >= deadline) || tries >= kLockWaitMs / kPollMs)
      RunErrorOn(kAccessDenied, path, kLockedReason, where);
    SleepUnlessBreak(kPollMs);
    EndIfBreak();
  }
}

void EndIfBreak() {
  if (BreakPending()) ActOnBreak();
}

void UnlockFile(int fd, std::string_view path, Where where) {
  if (HostLockOwnFile(fd, LOCK_UN) != 0 && !LocksUnsupported(errno)) RunErrorForErrno(errno, path, where);
}
