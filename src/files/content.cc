// Folder flags, file system kinds, and syncs.
#include "files/content.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "base/host.h"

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
