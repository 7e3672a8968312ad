// The commit by rename on Windows: the new file, still marked to go at its
// close, renamed over the target by its handle (FileRenameInfo).
//
// A rename by handle and not ReplaceFileW: the mark comes off only for the
// one call that names the file, so a run ended by taskkill /F at any
// moment leaves the old file alone and nothing beside it; the call does
// all or nothing, where ReplaceFileW can fail half way (1176, 1177) with
// the target renamed away, and leaves a file of its own (rfXXXX.tmp) under
// Wine; and it needs no name of the new file, which has none to open. What
// ReplaceFileW would keep of the old file, its ACL and attributes, the new
// one was given at the start (attributes_win.cc).
//
// DOS programs under NTVDM or DOSBox, antivirus and indexers open files
// sharing read and write but never delete, so while one holds the target
// the rename fails (5 or 32, EACCES here): it is tried again for about a
// second, then the caller rewrites the target in place, which the holder's
// sharing allows.
#include <cerrno>

#include "base/break_wait.h"
#include "base/host.h"
#include "files/content.h"
#include "files/lock.h"
#include "files/replacement.h"
#include "files/walk.h"

namespace {

constexpr int kRenameTries = 20;
constexpr int kRenamePauseMs = 50;

}  // namespace

bool Replacement::CommitByRename(Where where) {
  const std::string& path = target_.path;
  if (SyncFailed(fd_)) RunErrorForErrno(errno, path, where);
  WalkedPath w = WalkToTarget(path, where);
  for (int tries = 1;; ++tries) {
    if (HostDeleteOnClose(fd_, false) != 0) RunErrorForErrno(errno, path, where);
    if (HostRenameOpen(fd_, w.dir.fd, w.name, true) == 0) break;
    int err = errno;
    // Marked again before any wait or error, so that nothing is left.
    if (HostDeleteOnClose(fd_, true) != 0) RunErrorForErrno(errno, path, where);
    if (err != EACCES) RunErrorForErrno(err, path, where);
    if (tries == kRenameTries) return false;
    SleepUnlessBreak(kRenamePauseMs);
    EndIfBreak();
  }
  // The target's now: closed before anything else can fail.
  int fd = fd_;
  fd_ = -1;
  if (HostClose(fd) != 0) RunErrorForErrno(errno, path, where);
  return true;
}
