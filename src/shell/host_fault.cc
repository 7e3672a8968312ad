// The counting side of the host seam for tests.
#include "shell/host_fault.h"

#include <cerrno>

#include "shell/host.h"

namespace {

// A HostFault object swaps g_host for a table of counting wrappers and puts the real table back
// when destroyed. The counts and the one armed fault, a failure or a short write, live in g_fault,
// so two such objects must not be alive together. A fault fires once, and retried attempts count
// as separate calls.
constexpr int kKinds = static_cast<int>(HostCall::kAny) + 1;

enum class FaultKind { kNone, kFail, kShortWrite };

struct FaultState {
  HostCalls real;
  int counts[kKinds] = {};
  FaultKind fault = FaultKind::kNone;
  HostCall kind = HostCall::kAny;
  // Counted from 1, starting when the fault is armed.
  int n = 0;
  int err = 0;
  bool fired = false;
};

FaultState g_fault;

// Counts one call; true when this call is the one to fail.
bool Hit(HostCall kind) {
  int& own = g_fault.counts[static_cast<int>(kind)];
  int& any = g_fault.counts[static_cast<int>(HostCall::kAny)];
  ++own;
  ++any;
  if (g_fault.fault != FaultKind::kFail || g_fault.fired) return false;
  // For kRead with n = 2, the calls open, read, read fail at the last; for kAny with n = 2, the
  // first read fails. A call of another kind yields 0, which matches no n of 1 or more.
  int count = g_fault.kind == HostCall::kAny ? any : g_fault.kind == kind ? own : 0;
  if (count != g_fault.n) return false;
  g_fault.fired = true;
  // With EINTR here the caller's retry comes back through Hit, finds `fired` set and reaches the
  // real call.
  errno = g_fault.err;
  return true;
}

int Open(const char* path, int flags, mode_t mode) {
  return Hit(HostCall::kOpen) ? -1 : g_fault.real.open(path, flags, mode);
}

ssize_t Read(int fd, void* buf, size_t count) {
  return Hit(HostCall::kRead) ? -1 : g_fault.real.read(fd, buf, count);
}

ssize_t Write(int fd, const void* buf, size_t count) {
  if (Hit(HostCall::kWrite)) return -1;
  // Hit has already counted this write, so the count is its own number.
  if (g_fault.fault == FaultKind::kShortWrite && !g_fault.fired &&
      g_fault.counts[static_cast<int>(HostCall::kWrite)] == g_fault.n) {
    g_fault.fired = true;
    // 7 bytes become 3. A single byte stays whole, since half of it would be a write of nothing,
    // which WriteAll takes for ENOSPC.
    if (count > 1) count /= 2;
  }
  return g_fault.real.write(fd, buf, count);
}

off_t Lseek(int fd, off_t offset, int whence) {
  return Hit(HostCall::kLseek) ? -1 : g_fault.real.lseek(fd, offset, whence);
}

int Fsync(int fd) { return Hit(HostCall::kFsync) ? -1 : g_fault.real.fsync(fd); }

int Rename(const char* from, const char* to) {
  return Hit(HostCall::kRename) ? -1 : g_fault.real.rename(from, to);
}

// An interrupted close on Linux has still released the descriptor, so a
// failed close here does the same.
int Close(int fd) {
  if (Hit(HostCall::kClose)) {
    // The real close may change errno, so the injected value is kept across it.
    int err = errno;
    g_fault.real.close(fd);
    errno = err;
    return -1;
  }
  return g_fault.real.close(fd);
}

int Fstat(int fd, struct stat* st) { return Hit(HostCall::kFstat) ? -1 : g_fault.real.fstat(fd, st); }

int Fchmod(int fd, mode_t mode) { return Hit(HostCall::kFchmod) ? -1 : g_fault.real.fchmod(fd, mode); }

int Fchown(int fd, uid_t owner, gid_t group) {
  return Hit(HostCall::kFchown) ? -1 : g_fault.real.fchown(fd, owner, group);
}

int Unlink(const char* path) { return Hit(HostCall::kUnlink) ? -1 : g_fault.real.unlink(path); }

}  // namespace

HostFault::HostFault() {
  g_fault = FaultState{};
  g_fault.real = RealHostCalls();
  g_host = HostCalls{Open, Read, Write, Lseek, Fsync, Rename, Close, Fstat, Fchmod, Fchown, Unlink};
}

HostFault::~HostFault() { g_host = RealHostCalls(); }

void HostFault::FailNth(HostCall kind, int n, int err) {
  // Counts restart here, so n ignores calls made before arming.
  Clear();
  g_fault.fault = FaultKind::kFail;
  g_fault.kind = kind;
  g_fault.n = n;
  g_fault.err = err;
}

void HostFault::ShortWriteNth(int n) {
  Clear();
  g_fault.fault = FaultKind::kShortWrite;
  g_fault.kind = HostCall::kWrite;
  g_fault.n = n;
}

void HostFault::Clear() {
  // The real table must survive the reset; the wrappers would otherwise call through null
  // pointers.
  HostCalls real = g_fault.real;
  g_fault = FaultState{};
  g_fault.real = real;
}

int HostFault::Count(HostCall kind) const { return g_fault.counts[static_cast<int>(kind)]; }

// False after a run with a fault armed means the chosen call was never reached.
bool HostFault::Fired() const { return g_fault.fired; }
