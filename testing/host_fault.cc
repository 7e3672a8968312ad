// The counting side of the host seam for tests.
#include "testing/host_fault.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

#include <linux/fs.h>

#include "base/host.h"
#include "base/signals.h"

namespace {

constexpr int kKinds = static_cast<int>(HostCall::kStatfs) + 1;

enum class FaultKind { kNone, kFail, kShortWrite, kRaise, kBreak };

struct FaultState {
  HostCalls real;
  int counts[kKinds] = {};
  FaultKind fault = FaultKind::kNone;
  HostCall kind = HostCall::kAny;
  int n = 0;
  int err = 0;  // the errno, or the signal to raise
  bool fired = false;
};

FaultState g_fault;

// Counts one call; true when this call is the one to fail.
bool Hit(HostCall kind) {
  int& own = g_fault.counts[static_cast<int>(kind)];
  int& any = g_fault.counts[static_cast<int>(HostCall::kAny)];
  bool in_any = kind < HostCall::kAny;
  ++own;
  if (in_any) ++any;
  if (g_fault.fault != FaultKind::kFail && g_fault.fault != FaultKind::kRaise &&
      g_fault.fault != FaultKind::kBreak)
    return false;
  if (g_fault.fired) return false;
  int count = g_fault.kind == kind ? own : g_fault.kind == HostCall::kAny && in_any ? any : 0;
  if (count != g_fault.n) return false;
  g_fault.fired = true;
  if (g_fault.fault == FaultKind::kBreak) {
    RaiseBreak();
    return false;
  }
  if (g_fault.fault == FaultKind::kRaise) raise(g_fault.err);
  errno = g_fault.err;
  return true;
}

bool IsFolder(int fd) {
  struct stat st;
  return g_fault.real.fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

int OpenAt(int dir, const char* name, int flags, mode_t mode) {
  bool folder = (flags & O_DIRECTORY) && (flags & O_TMPFILE) != O_TMPFILE;
  return Hit(folder ? HostCall::kOpendir : HostCall::kOpen) ? -1
                                                            : g_fault.real.openat(dir, name, flags, mode);
}

ssize_t Read(int fd, void* buf, size_t count) {
  return Hit(HostCall::kRead) ? -1 : g_fault.real.read(fd, buf, count);
}

ssize_t Write(int fd, const void* buf, size_t count) {
  if (Hit(HostCall::kWrite)) return -1;
  if (g_fault.fault == FaultKind::kShortWrite && !g_fault.fired &&
      g_fault.counts[static_cast<int>(HostCall::kWrite)] == g_fault.n) {
    g_fault.fired = true;
    if (count > 1) count /= 2;
  }
  return g_fault.real.write(fd, buf, count);
}

off_t Lseek(int fd, off_t offset, int whence) {
  return Hit(HostCall::kLseek) ? -1 : g_fault.real.lseek(fd, offset, whence);
}

int Fsync(int fd) {
  return Hit(IsFolder(fd) ? HostCall::kSyncDir : HostCall::kFsync) ? -1 : g_fault.real.fsync(fd);
}

int RenameAt(int from_dir, const char* from, int to_dir, const char* to) {
  return Hit(HostCall::kRename) ? -1 : g_fault.real.renameat(from_dir, from, to_dir, to);
}

// An interrupted close on Linux has still released the descriptor, so a
// failed close here does the same.
template <typename Handle>
int Release(HostCall kind, int (*real)(Handle), Handle handle) {
  if (!Hit(kind)) return real(handle);
  int err = errno;
  real(handle);
  errno = err;
  return -1;
}

int Close(int fd) {
  return Release(IsFolder(fd) ? HostCall::kClosedir : HostCall::kClose, g_fault.real.close, fd);
}

int Fstat(int fd, struct stat* st) { return Hit(HostCall::kFstat) ? -1 : g_fault.real.fstat(fd, st); }

int Fchmod(int fd, mode_t mode) { return Hit(HostCall::kFchmod) ? -1 : g_fault.real.fchmod(fd, mode); }

int Fchown(int fd, uid_t owner, gid_t group) {
  return Hit(HostCall::kFchown) ? -1 : g_fault.real.fchown(fd, owner, group);
}

int UnlinkAt(int dir, const char* name, int flags) {
  return Hit(HostCall::kUnlink) ? -1 : g_fault.real.unlinkat(dir, name, flags);
}

int LinkAt(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  return Hit(HostCall::kLink) ? -1 : g_fault.real.linkat(from_dir, from, to_dir, to, flags);
}

int Flock(int fd, int operation) {
  return Hit(HostCall::kLock) ? -1 : g_fault.real.flock(fd, operation);
}

int Ftruncate(int fd, off_t length) {
  return Hit(HostCall::kTruncate) ? -1 : g_fault.real.ftruncate(fd, length);
}

int Fallocate(int fd, int mode, off_t offset, off_t length) {
  return Hit(HostCall::kReserve) ? -1 : g_fault.real.fallocate(fd, mode, offset, length);
}

ssize_t Flistxattr(int fd, char* list, size_t size) {
  return Hit(HostCall::kAttribute) ? -1 : g_fault.real.flistxattr(fd, list, size);
}

ssize_t Fgetxattr(int fd, const char* name, void* value, size_t size) {
  return Hit(HostCall::kAttribute) ? -1 : g_fault.real.fgetxattr(fd, name, value, size);
}

int Fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  return Hit(HostCall::kAttribute) ? -1 : g_fault.real.fsetxattr(fd, name, value, size, flags);
}

int Fremovexattr(int fd, const char* name) {
  return Hit(HostCall::kAttribute) ? -1 : g_fault.real.fremovexattr(fd, name);
}

int FstatAt(int dir, const char* name, struct stat* st, int flags) {
  HostCall kind = (flags & AT_SYMLINK_NOFOLLOW) ? HostCall::kLstat : HostCall::kStat;
  return Hit(kind) ? -1 : g_fault.real.fstatat(dir, name, st, flags);
}

ssize_t ReadlinkAt(int dir, const char* name, char* buf, size_t size) {
  return Hit(HostCall::kReadlink) ? -1 : g_fault.real.readlinkat(dir, name, buf, size);
}

int Faccessat(int dir, const char* name, int mode, int flags) {
  return Hit(HostCall::kAccess) ? -1 : g_fault.real.faccessat(dir, name, mode, flags);
}

DIR* FdOpendir(int fd) { return Hit(HostCall::kOpendir) ? nullptr : g_fault.real.fdopendir(fd); }

dirent* Readdir(DIR* dir) { return Hit(HostCall::kReaddir) ? nullptr : g_fault.real.readdir(dir); }

int Closedir(DIR* dir) { return Release(HostCall::kClosedir, g_fault.real.closedir, dir); }

int ClockGettime(clockid_t clock, timespec* now) {
  return Hit(HostCall::kClock) ? -1 : g_fault.real.clock_gettime(clock, now);
}

int Kill(pid_t pid, int sig) { return Hit(HostCall::kKill) ? -1 : g_fault.real.kill(pid, sig); }

int Gethostname(char* name, size_t size) {
  return Hit(HostCall::kHostName) ? -1 : g_fault.real.gethostname(name, size);
}

int Mkdirat(int dir, const char* name, mode_t mode) {
  return Hit(HostCall::kMkdir) ? -1 : g_fault.real.mkdirat(dir, name, mode);
}

int Statx(int dir, const char* name, int flags, unsigned int mask, struct statx* st) {
  return Hit(HostCall::kIdentity) ? -1 : g_fault.real.statx(dir, name, flags, mask, st);
}

int IoctlInt(int fd, unsigned long request, long* value) {
  return Hit(request == FS_IOC_GETFLAGS ? HostCall::kFlags : HostCall::kIdentity)
             ? -1
             : g_fault.real.ioctl_int(fd, request, value);
}

int Fstatfs(int fd, struct statfs* st) {
  return Hit(HostCall::kStatfs) ? -1 : g_fault.real.fstatfs(fd, st);
}

}  // namespace

HostFault::HostFault() {
  g_fault = FaultState{};
  g_fault.real = RealHostCalls();
  HostCalls counting = g_fault.real;
  counting.openat = OpenAt;
  counting.read = Read;
  counting.write = Write;
  counting.lseek = Lseek;
  counting.fsync = Fsync;
  counting.renameat = RenameAt;
  counting.close = Close;
  counting.fstat = Fstat;
  counting.fchmod = Fchmod;
  counting.fchown = Fchown;
  counting.unlinkat = UnlinkAt;
  counting.linkat = LinkAt;
  counting.flock = Flock;
  counting.ftruncate = Ftruncate;
  counting.fstatat = FstatAt;
  counting.readlinkat = ReadlinkAt;
  counting.faccessat = Faccessat;
  counting.fdopendir = FdOpendir;
  counting.readdir = Readdir;
  counting.closedir = Closedir;
  counting.clock_gettime = ClockGettime;
  counting.kill = Kill;
  counting.gethostname = Gethostname;
  counting.fallocate = Fallocate;
  counting.flistxattr = Flistxattr;
  counting.fgetxattr = Fgetxattr;
  counting.fsetxattr = Fsetxattr;
  counting.fremovexattr = Fremovexattr;
  counting.mkdirat = Mkdirat;
  counting.statx = Statx;
  counting.ioctl_int = IoctlInt;
  counting.fstatfs = Fstatfs;
  g_host = counting;
}

HostFault::~HostFault() { g_host = RealHostCalls(); }

void HostFault::FailNth(HostCall kind, int n, int err) {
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

void HostFault::RaiseAtNth(HostCall kind, int n, int sig) {
  FailNth(kind, n, sig);
  g_fault.fault = FaultKind::kRaise;
}

void HostFault::BreakBeforeNth(HostCall kind, int n) {
  FailNth(kind, n, 0);
  g_fault.fault = FaultKind::kBreak;
}

void HostFault::Clear() {
  HostCalls real = g_fault.real;
  g_fault = FaultState{};
  g_fault.real = real;
}

int HostFault::Count(HostCall kind) const { return g_fault.counts[static_cast<int>(kind)]; }

bool HostFault::Fired() const { return g_fault.fired; }
