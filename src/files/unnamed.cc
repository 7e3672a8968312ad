// Unnamed files on Linux: O_TMPFILE, linked through /proc/self/fd.
#include "files/unnamed.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/host.h"
#include "files/lock.h"

namespace {

// What an open with O_TMPFILE gives where the file system has no unnamed
// files (EISDIR and EINVAL from kernels and file systems that predate it).
bool UnnamedUnsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The unnamed file can be named through /proc/self/fd only where /proc is.
bool Nameable(int fd) {
  FileInfo st;
  return HostStatAt(AT_FDCWD, ProcName(fd), &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int OpenUnnamedIn(int dir, int access, int* err) {
  *err = 0;
  int fd = HostOpenAt(dir, ".", O_TMPFILE | access, 0600);
  if (fd < 0) {
    if (!UnnamedUnsupported(errno)) *err = errno;
    return -1;
  }
  // Held for the file's life, from before it can have a name: the sweep
  // of leftovers removes only a hidden file whose lock it can take.
  if (HostFlock(fd, LOCK_EX | LOCK_NB) != 0 && !LocksUnsupported(errno)) {
    *err = errno;
    HostClose(fd);
    return -1;
  }
  if (Nameable(fd)) return fd;
  if (HostClose(fd) != 0) *err = errno;
  return -1;
}

int NameUnnamed(int fd, int dir, const std::string& name) {
  return HostLinkAt(AT_FDCWD, ProcName(fd), dir, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}
