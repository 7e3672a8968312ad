// Unnamed files on Windows: a file under a hidden name, marked to go when
// its last handle closes (FileDispositionInfo), so that a run ended by
// taskkill /F, which no handler sees, leaves nothing; the mark comes off
// only for the rename by handle that names it.
#include "files/unnamed.h"

#include <fcntl.h>

#include <cerrno>

#include "base/host.h"
#include "files/hidden_names.h"

int OpenUnnamedIn(int dir, int access, int* err) {
  *err = 0;
  std::string name;
  int fd = CreateHidden(dir, access, &name);
  if (fd < 0) {
    *err = errno;
    return -1;
  }
  if (HostDeleteOnClose(fd, true) == 0) return fd;
  // A volume that cannot mark it: the caller keeps a hidden name instead.
  int mark = errno;
  HostClose(fd);
  HostUnlinkAt(dir, name.c_str());
  if (mark != EINVAL && mark != EOPNOTSUPP) *err = mark;
  return -1;
}

int NameUnnamed(int fd, int dir, const std::string& name) {
  if (HostDeleteOnClose(fd, false) != 0) return errno;
  if (HostRenameOpen(fd, dir, name, false) == 0) return 0;
  int err = errno;
  // Marked again at once: the file is still to go with its handle.
  HostDeleteOnClose(fd, true);
  return err;
}
