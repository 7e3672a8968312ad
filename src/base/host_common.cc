// What the host seam does alike on every host, over the routines of
// base/host.h: reads to the end of a file, the write-all loop, and the
// owned descriptor.
#include "base/host.h"

#include <cerrno>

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
      if (HostAwaitWritable(fd)) continue;
      errno = EAGAIN;
    }
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

void OwnedFd::Reset(int owned) {
  if (fd >= 0) HostClose(fd);
  fd = owned;
}

int OwnedFd::Release() {
  int held = fd;
  fd = -1;
  return held;
}
