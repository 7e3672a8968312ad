// Folder flags, file system kinds, and syncs.
#include "files/content.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/host.h"

namespace {

// A folder whose sync waits: what the host says of it (`known` false where
// it could not be had, never then taken for another's), its descriptor,
// and the last file changed in it.
struct WaitingFolder {
  bool known;
  FileInfo st;
  int fd;
  std::string path;
};
std::vector<WaitingFolder> g_waiting;

// A probe: where it fails, or gives no file number, the folder is synced
// on its own.
bool Identify(int fd, FileInfo* st) {
  return HostStatAt(fd, "", st, AT_EMPTY_PATH) == 0 && HasFileNumber(*st);
}

// Takes every waiting folder off the list, then syncs each: the first
// failure's errno and path.
int SyncAllWaiting(std::string* failed) {
  std::vector<WaitingFolder> waiting;
  waiting.swap(g_waiting);
  int err = 0;
  for (const WaitingFolder& f : waiting) {
    if (SyncFailed(f.fd) && err == 0) {
      err = errno;
      *failed = f.path;
    }
    HostClose(f.fd);
  }
  return err;
}

}  // namespace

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

void SyncFolderLater(int folder, const std::string& path) {
  if (folder < 0) return;
  FileInfo st;
  bool known = Identify(folder, &st);
  if (known) {
    for (WaitingFolder& f : g_waiting) {
      if (f.known && SameFileInfo(f.st, st)) {
        f.path = path;
        HostClose(folder);
        return;
      }
    }
  }
  g_waiting.push_back({known, st, folder, path});
}

void FolderSynced(int folder) {
  FileInfo st;
  if (g_waiting.empty() || folder < 0 || !Identify(folder, &st)) return;
  std::erase_if(g_waiting, [&](const WaitingFolder& f) {
    bool same = f.known && SameFileInfo(f.st, st);
    if (same) HostClose(f.fd);
    return same;
  });
}

void SyncWaitingFolders(Where where) {
  std::string path;
  if (int err = SyncAllWaiting(&path)) RunErrorForErrno(err, path, where);
}

void SyncWaitingFoldersQuietly() {
  std::string path;
  SyncAllWaiting(&path);
}
