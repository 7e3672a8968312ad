// The real side of the file layer's host seam.
#include "shell/host.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

HostCalls RealHostCalls() {
  return HostCalls{RealOpen, ::read,  ::write,  ::lseek,  ::fsync, ::rename,
                   ::close,  ::fstat, ::fchmod, ::fchown, ::unlink};
}

HostCalls g_host = RealHostCalls();
