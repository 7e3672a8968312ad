// File identities on Windows: the file's index on its volume with the
// time it was made, which a later file given the same index does not have.
#include "files/identity.h"

#include "base/host.h"

FileIdentity IdentityOf(int fd) {
  FileInfo st;
  if (HostFstat(fd, &st) != 0) return FileIdentity{};
  const timespec& made = st.st_birthtim;
  if (made.tv_sec == 0 && made.tv_nsec == 0) return FileIdentity{.inode = st.st_ino};
  return FileIdentity{IdentityKind::kBirth, st.st_ino, made.tv_sec, made.tv_nsec};
}
