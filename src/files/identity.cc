// File identities asked of the host: statx's birth time, else the
// generation ioctl.
#include "files/identity.h"

#include <sys/stat.h>

#include "base/host.h"

FileIdentity IdentityOf(int fd) {
  FileIdentity id;
  struct statx sx = {};
  if (HostBirthStat(fd, &sx) == 0 && (sx.stx_mask & STATX_INO)) {
    id.inode = sx.stx_ino;
    // Some file systems fill in a birth time of zero that they do not keep.
    if ((sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0)) {
      id.kind = IdentityKind::kBirth;
      id.first = sx.stx_btime.tv_sec;
      id.second = sx.stx_btime.tv_nsec;
      return id;
    }
  } else {
    struct stat st;
    if (HostFstat(fd, &st) != 0) return FileIdentity{};
    id.inode = st.st_ino;
  }
  uint32_t generation = 0;
  if (HostGeneration(fd, &generation) == 0) {
    id.kind = IdentityKind::kGeneration;
    id.first = generation;
    return id;
  }
  return FileIdentity{.inode = id.inode};
}

bool IdentityKindOfThisHost(char kind) { return kind == 'b' || kind == 'g' || kind == 'c'; }
