// The real side of the file layer's host seam, and the one place where
// interrupted calls are retried.
#include "base/host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <linux/falloc.h>
#include <linux/fs.h>

namespace {

constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int RealOpenAt(int dir, const char* name, int flags, mode_t mode) {
  return ::openat(dir, name, flags, mode);
}

int RealQuotactlFd(int fd, int cmd, int id, void* addr) {
#ifdef SYS_quotactl_fd
  return static_cast<int>(::syscall(SYS_quotactl_fd, fd, cmd, id, addr));
#else
  errno = ENOSYS;
  return -1;
#endif
}

template <typename F>
auto Retry(F call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

template <typename F>
auto RetryWhileNull(F call) {
  for (;;) {
    auto result = call();
    if (result || errno != EINTR) return result;
  }
}

int RealIoctlInt(int fd, unsigned long request, long* value) { return ::ioctl(fd, request, value); }

}  // namespace

HostCalls RealHostCalls() {
  HostCalls c;
  c.openat = RealOpenAt;
  c.read = ::read;
  c.write = ::write;
  c.lseek = ::lseek;
  c.fsync = ::fsync;
  c.renameat = ::renameat;
  c.close = ::close;
  c.fstat = ::fstat;
  c.fchmod = ::fchmod;
  c.fchown = ::fchown;
  c.unlinkat = ::unlinkat;
  c.linkat = ::linkat;
  c.flock = ::flock;
  c.ftruncate = ::ftruncate;
  c.fstatat = ::fstatat;
  c.readlinkat = ::readlinkat;
  c.faccessat = ::faccessat;
  c.fdopendir = ::fdopendir;
  c.readdir = ::readdir;
  c.closedir = ::closedir;
  c.clock_gettime = ::clock_gettime;
  c.kill = ::kill;
  c.gethostname = ::gethostname;
  c.fallocate = ::fallocate;
  c.flistxattr = ::flistxattr;
  c.fgetxattr = ::fgetxattr;
  c.fsetxattr = ::fsetxattr;
  c.fremovexattr = ::fremovexattr;
  c.fstatvfs = ::fstatvfs;
  c.quotactl_fd = RealQuotactlFd;
  c.mkdirat = ::mkdirat;
  c.statx = ::statx;
  c.ioctl_int = RealIoctlInt;
  c.fstatfs = ::fstatfs;
  c.umask = ::umask;
  c.geteuid = ::geteuid;
  c.getegid = ::getegid;
  c.getpid = ::getpid;
  return c;
}

HostCalls g_host = RealHostCalls();

int HostOpenAt(int dir, const std::string& name, int flags, mode_t mode) {
  return Retry([&] { return g_host.openat(dir, name.c_str(), flags | kOpenFlags, mode); });
}

ssize_t HostRead(int fd, void* buf, size_t count) {
  return Retry([&] { return g_host.read(fd, buf, count); });
}

off_t HostSeek(int fd, int64_t offset) {
  return Retry([&] { return g_host.lseek(fd, static_cast<off_t>(offset), SEEK_SET); });
}

int HostFsync(int fd) {
  return Retry([&] { return g_host.fsync(fd); });
}

int HostRenameAt(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  return Retry([&] { return g_host.renameat(from_dir, from.c_str(), to_dir, to.c_str()); });
}

int HostFstat(int fd, struct stat* st) {
  return Retry([&] { return g_host.fstat(fd, st); });
}

int HostFchmod(int fd, mode_t mode) {
  return Retry([&] { return g_host.fchmod(fd, mode); });
}

int HostFchown(int fd, uid_t owner, gid_t group) {
  return Retry([&] { return g_host.fchown(fd, owner, group); });
}

int HostUnlinkAt(int dir, const char* name) {
  return Retry([&] { return g_host.unlinkat(dir, name, 0); });
}

int HostLinkAt(int from_dir, const std::string& from, int to_dir, const std::string& to,
               int flags) {
  return Retry(
      [&] { return g_host.linkat(from_dir, from.c_str(), to_dir, to.c_str(), flags); });
}

int HostFlock(int fd, int operation) {
  return Retry([&] { return g_host.flock(fd, operation); });
}

int HostLockOwnFile(int fd, int operation) { return HostFlock(fd, operation); }

int HostTruncate(int fd, off_t length) {
  return Retry([&] { return g_host.ftruncate(fd, length); });
}

int HostReserve(int fd, off_t length) {
  return Retry([&] { return g_host.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length); });
}

ssize_t HostListAttributes(int fd, char* list, size_t size) {
  return Retry([&] { return g_host.flistxattr(fd, list, size); });
}

ssize_t HostGetAttribute(int fd, const char* name, void* value, size_t size) {
  return Retry([&] { return g_host.fgetxattr(fd, name, value, size); });
}

int HostSetAttribute(int fd, const char* name, const void* value, size_t size) {
  return Retry([&] { return g_host.fsetxattr(fd, name, value, size, 0); });
}

int HostRemoveAttribute(int fd, const char* name) {
  return Retry([&] { return g_host.fremovexattr(fd, name); });
}

int HostMkdirAt(int dir, const std::string& name, mode_t mode) {
  return Retry([&] { return g_host.mkdirat(dir, name.c_str(), mode); });
}

int HostBirthStat(int fd, struct statx* st) {
  return Retry([&] { return g_host.statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, st); });
}

int HostGeneration(int fd, uint32_t* generation) {
  long value = 0;
  if (Retry([&] { return g_host.ioctl_int(fd, FS_IOC_GETVERSION, &value); }) != 0) return -1;
  *generation = static_cast<uint32_t>(value);
  return 0;
}

int HostFileFlags(int fd, uint32_t* flags) {
  long value = 0;
  if (Retry([&] { return g_host.ioctl_int(fd, FS_IOC_GETFLAGS, &value); }) != 0) return -1;
  *flags = static_cast<uint32_t>(value);
  return 0;
}

int HostFileSystemType(int fd, int64_t* type) {
  struct statfs st;
  if (Retry([&] { return g_host.fstatfs(fd, &st); }) != 0) return -1;
  *type = static_cast<int64_t>(st.f_type);
  return 0;
}

int HostStatAt(int dir, const std::string& name, struct stat* st, int flags) {
  return Retry([&] { return g_host.fstatat(dir, name.c_str(), st, flags); });
}

int HostStat(const std::string& path, struct stat* st) { return HostStatAt(AT_FDCWD, path, st, 0); }

ssize_t HostReadlinkAt(int dir, const std::string& name, char* buf, size_t size) {
  return Retry([&] { return g_host.readlinkat(dir, name.c_str(), buf, size); });
}

int HostAccessAt(int dir, const std::string& name, int mode, int flags) {
  return Retry([&] { return g_host.faccessat(dir, name.c_str(), mode, flags | AT_EACCESS); });
}

DIR* HostFdOpenDir(int fd) {
  return RetryWhileNull([&] { return g_host.fdopendir(fd); });
}

dirent* HostReadDir(DIR* dir) {
  return RetryWhileNull([&] {
    errno = 0;  // null with errno 0 is the end
    return g_host.readdir(dir);
  });
}

int HostClose(int fd) {
  int result = g_host.close(fd);
  if (result < 0 && errno == EINTR) return 0;
  return result;
}

int HostCloseDir(DIR* dir) {
  int result = g_host.closedir(dir);
  if (result < 0 && errno == EINTR) return 0;
  return result;
}

timespec HostNow() {
  timespec now = {};
  if (Retry([&] { return g_host.clock_gettime(CLOCK_REALTIME, &now); }) != 0) now = timespec{};
  return now;
}

int64_t HostMonotonicMs() {
  timespec now = {};
  if (Retry([&] { return g_host.clock_gettime(CLOCK_MONOTONIC, &now); }) != 0) return -1;
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool HostProcessGone(pid_t pid) {
  return Retry([&] { return g_host.kill(pid, 0); }) != 0 && errno == ESRCH;
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (g_host.gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string HostReason(int err) { return std::strerror(err); }

std::string HostCurrentFolder() {
  std::string folder(4096, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return "";
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

bool HostPathIsAbsolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string HostShownPath(std::string_view path) { return std::string(path); }

mode_t HostUmask() {
  mode_t mask = g_host.umask(0);
  g_host.umask(mask);
  return mask;
}

uid_t HostEuid() { return g_host.geteuid(); }
gid_t HostEgid() { return g_host.getegid(); }

int HostStatFileSystem(int fd, struct statvfs* st) {
  return Retry([&] { return g_host.fstatvfs(fd, st); });
}

int HostQuota(int fd, int type, unsigned id, struct dqblk* quota) {
  return Retry([&] {
    return g_host.quotactl_fd(fd, static_cast<int>(QCMD(Q_GETQUOTA, type)), static_cast<int>(id),
                              quota);
  });
}

pid_t HostPid() { return g_host.getpid(); }

int ForEachEntry(int dir, const std::function<void(std::string_view)>& each) {
  int fd = HostOpenAt(dir, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno;
  DIR* d = HostFdOpenDir(fd);
  if (!d) {
    int err = errno;
    HostClose(fd);
    return err;
  }
  while (dirent* e = HostReadDir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") each(name);
  }
  int err = errno;  // HostReadDir's: 0 at the end
  HostCloseDir(d);
  return err;
}

bool HostAwaitWritable(int fd) {
  pollfd p = {fd, POLLOUT, 0};
  return ::poll(&p, 1, 1000) > 0;
}

HeldLock::HeldLock(int fd) : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}

void HeldLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
