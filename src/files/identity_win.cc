// File identities on Windows: the volume's serial number, the 128-bit id
// of the file on it and the time it was made, which a later file given the
// same id does not have.
#include "files/identity.h"

#include "base/host.h"

FileIdentity IdentityOf(int fd) {
  FileInfo st;
  if (HostFstat(fd, &st) != 0) return FileIdentity{};
  const timespec& made = st.st_birthtim;
  if (made.tv_sec == 0 && made.tv_nsec == 0) return FileIdentity{.inode = st.st_ino};
  return FileIdentity{IdentityKind::kFileId, st.st_ino, made.tv_sec, made.tv_nsec, st.st_dev, st.st_ino_high};
}

bool IdentityKindOfThisHost(char kind) { return kind == 'w' || kind == 'c'; }
