// Unnamed files, the gathering copy in the temporary folder, and syncs.
#include "files/content.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/host.h"
#include "files/hidden_names.h"
#include "files/lock.h"
#include "files/paths.h"
#include "files/walk.h"

namespace {

// What an open with O_TMPFILE gives where the file system has no unnamed
// files (EISDIR and EINVAL from kernels and file systems that predate it).
bool UnnamedUnsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// The unnamed file can be named through /proc/self/fd only where /proc is.
bool Nameable(int fd) {
  struct stat st;
  return HostStatAt(AT_FDCWD, "/proc/self/fd/" + std::to_string(fd), &st, 0) == 0 &&
         S_ISREG(st.st_mode);
}

[[noreturn]] void TemporaryFolderFails(int err, const std::string& folder, Where where) {
  std::string reason = std::string("temporary folder (TMPDIR): ") + std::strerror(err);
  RunErrorOn(err == ENOENT ? kPathNotFound : CodeForErrno(err, folder), folder, reason, where);
}

}  // namespace

std::string TemporaryFolder() {
  const char* env = std::getenv("TMPDIR");
  return env && *env ? env : "/tmp";
}

int OpenTemporaryFolder(Where where) {
  const std::string folder = TemporaryFolder();
  WalkedPath w = WalkPath(folder + "/", WalkRules{.match_case = false});
  if (w.err) {
    if (w.refused) RunErrorForWalk(w, folder, where);
    TemporaryFolderFails(w.err, folder, where);
  }
  return w.dir.Release();
}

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

int OpenGatheringFile(Where where) {
  const std::string folder = TemporaryFolder();
  OwnedFd dir(OpenTemporaryFolder(where));
  int err = 0;
  int fd = OpenUnnamedIn(dir.fd, O_RDWR, &err);
  if (fd >= 0) return fd;
  if (err) TemporaryFolderFails(err, folder, where);
  // A hidden name for a moment only; a kill in that moment leaves it to
  // the sweep of a later run.
  SweepLeftovers(dir.fd, Sweep::kSpareYoung);
  std::string name;
  OwnedFd gathering(CreateHidden(dir.fd, O_RDWR, &name));
  if (gathering.fd < 0) TemporaryFolderFails(errno, folder, where);
  if (HostUnlinkAt(dir.fd, name.c_str()) != 0) TemporaryFolderFails(errno, folder, where);
  return gathering.Release();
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
