// Unnamed files, folder flags, file system kinds, and syncs.
#include "files/content.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "base/host.h"
#include "files/lock.h"

namespace {

// What an open with O_TMPFILE gives where the file system has no unnamed
// files (EISDIR and EINVAL from kernels and file systems that predate it).
bool UnnamedUnsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// The unnamed file can be named through /proc/self/fd only where /proc is.
bool Nameable(int fd) {
  FileInfo st;
  return HostStatAt(AT_FDCWD, "/proc/self/fd/" + std::to_string(fd), &st, 0) == 0 &&
         S_ISREG(st.st_mode);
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

bool FolderIsAppendOnly(int dir) {
  OwnedFd folder(HostOpenAt(dir, ".", O_RDONLY | O_DIRECTORY));
  uint32_t flags = 0;
  return folder.fd >= 0 && HostFileFlags(folder.fd, &flags) == 0 &&
         (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

std::string CopyOnWriteFileSystem(int fd) {
  int64_t type = 0;
  if (HostFileSystemType(fd, &type) != 0) return "";
  switch (type) {
    case 0x9123683E:
      return "btrfs";
    case 0x2FC12FC1:
      return "ZFS";
    case 0xCA451A4E:
      return "bcachefs";
  }
  return "";
}

bool SyncFailed(int fd) { return HostFsync(fd) != 0 && errno != EINVAL; }

int OpenFolderForSync(int dir, const std::string& path, Where where) {
  int fd = HostOpenAt(dir, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0 && errno != EACCES && errno != EPERM) RunErrorForErrno(errno, path, where);
  return fd;
}

void SyncFolder(int folder, const std::string& path, Where where) {
  if (folder >= 0 && SyncFailed(folder)) RunErrorForErrno(errno, path, where);
}
