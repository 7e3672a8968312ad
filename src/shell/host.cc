// The real side of the file layer's host seam, and the one place where
// interrupted calls are retried.
#include "shell/host.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace {

// File calls go through the pointers in g_host, and a call that can be interrupted is repeated
// while it fails with EINTR, so callers see a final result. Two templates hold that loop, one for
// calls that fail with a negative number and one for calls that fail with null; the closes stay
// outside both. ReadFully builds on HostRead, while WriteAll uses the table's write directly
// because it asks give_up between attempts.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The system's open is variadic, so its address does not fit the table's three-argument pointer;
// this fixed signature does.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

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

}  // namespace

// The order must follow the fields of HostCalls: swapping two calls of the same signature, such as
// stat and lstat, would still compile.
HostCalls RealHostCalls() {
  return HostCalls{RealOpen,   ::read,      ::write,   ::lseek,         ::fsync,  ::rename,
                   ::close,    ::fstat,     ::fchmod,  ::fchown,        ::unlink, ::stat,
                   ::lstat,    ::readlink,  ::faccessat, ::opendir,     ::readdir, ::closedir,
                   ::clock_gettime, ::umask, ::geteuid, ::getpid};
}

HostCalls g_host = RealHostCalls();

int HostOpen(const std::string& path, int flags, mode_t mode) {
  return Retry([&] { return g_host.open(path.c_str(), flags | kOpenFlags, mode); });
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

int HostRename(const std::string& from, const std::string& to) {
  return Retry([&] { return g_host.rename(from.c_str(), to.c_str()); });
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

int HostUnlink(const char* path) {
  return Retry([&] { return g_host.unlink(path); });
}

int HostStat(const std::string& path, struct stat* st) {
  return Retry([&] { return g_host.stat(path.c_str(), st); });
}

int HostLstat(const std::string& path, struct stat* st) {
  return Retry([&] { return g_host.lstat(path.c_str(), st); });
}

ssize_t HostReadlink(const std::string& path, char* buf, size_t size) {
  return Retry([&] { return g_host.readlink(path.c_str(), buf, size); });
}

int HostAccess(const std::string& path, int mode) {
  return Retry([&] { return g_host.faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS); });
}

DIR* HostOpenDir(const std::string& path) {
  return RetryWhileNull([&] { return g_host.opendir(path.c_str()); });
}

// errno is cleared before every attempt because readdir leaves it alone at the end of a directory;
// an old EINTR would make the end look like an interruption.
dirent* HostReadDir(DIR* dir) {
  return RetryWhileNull([&] {
    errno = 0;  // null with errno 0 is the end
    return g_host.readdir(dir);
  });
}

// Not retried: the number may already belong to a newly opened file, which a second close would
// shut.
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

mode_t HostUmask() {
  // The mask can only be read by setting it, so no file may be created before the next call puts
  // it back.
  mode_t mask = g_host.umask(0);
  g_host.umask(mask);
  return mask;
}

uid_t HostEuid() { return g_host.geteuid(); }

pid_t HostPid() { return g_host.getpid(); }

// A result below `count` means the end was reached. An error gives -1 even after some bytes
// arrived, and the file position has then moved.
ssize_t ReadFully(int fd, void* buf, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = HostRead(fd, static_cast<char*>(buf) + done, count - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int WriteAll(int fd, std::string_view bytes, bool (*give_up)()) {
  while (!bytes.empty()) {
    if (give_up && give_up()) return EINTR;
    ssize_t n = g_host.write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // Each EAGAIN gets its own wait of up to 1000 ms. When poll times out or fails, errno is set
      // back to EAGAIN, since poll may have changed it.
      pollfd p = {fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) > 0) continue;
      errno = EAGAIN;
    }
    if (n < 0) return errno;
    // Without this a write of nothing would repeat forever, as `bytes` would not shrink.
    if (n == 0) return ENOSPC;
    // If 4 of 10 bytes were taken, the next write starts at the fifth with 6 left.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}
