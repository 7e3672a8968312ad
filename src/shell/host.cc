// The real side of the file layer's host seam.
#include "shell/host.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

HostCalls RealHostCalls() {
  return HostCalls{RealOpen, ::read,  ::write,  ::lseek,  ::fsync, ::rename,
                   ::close,  ::fstat, ::fchmod, ::fchown, ::unlink};
}

HostCalls g_host = RealHostCalls();

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = g_host.write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p = {fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) > 0) continue;
      errno = EAGAIN;
    }
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}
