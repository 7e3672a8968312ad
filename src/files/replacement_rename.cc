// The commit by rename on Linux: the new file, named where it was unnamed,
// renamed over the target by its hidden name.
#include <fcntl.h>

#include <cerrno>

#include "base/host.h"
#include "files/content.h"
#include "files/hidden_names.h"
#include "files/replacement.h"
#include "files/unnamed.h"
#include "files/walk.h"

namespace {

constexpr int kNameAttempts = 100;

}  // namespace

bool Replacement::CommitByRename(Where where) {
  const std::string& path = target_.path;
  // The owner first: a change of owner clears the set-id bits.
  if (target_.keep_owner && HostFchown(fd_, target_.uid, target_.gid) != 0)
    RunErrorForErrno(errno, path, where);
  if (HostFchmod(fd_, target_.mode) != 0) RunErrorForErrno(errno, path, where);
  if (SyncFailed(fd_)) RunErrorForErrno(errno, path, where);
  if (temp_name_.empty()) {
    WalkedPath w = WalkToTarget(path, where);
    target_.name = w.name;
    dir_ = w.dir.Release();
    LinkHidden(where);
  }
  // Its lock, which tells the sweep of any other process that the hidden
  // name is alive, is held by a second descriptor until the rename.
  HeldLock held(fd_);
  int fd = fd_;
  fd_ = -1;
  if (HostClose(fd) != 0) RunErrorForErrno(errno, path, where);
  OwnedFd folder(OpenFolderForSync(dir_, path, where));
  if (HostRenameAt(dir_, temp_name_, dir_, target_.name) != 0) RunErrorForErrno(errno, path, where);
  ForgetTemporary();
  held.Release();
  SyncFolderLater(folder.Release(), path);
  return true;
}

// Names the unnamed content file in the target's folder, just before the
// rename: the registry has the name first, so that a fatal signal at any
// moment after the link still removes it.
void Replacement::LinkHidden(Where where) {
  for (int attempt = 0;; ++attempt) {
    NameTemporary(NewHiddenName());
    int err = NameUnnamed(fd_, dir_, temp_name_);
    if (err == 0) return;
    ForgetTemporary();
    if (err != EEXIST || attempt == kNameAttempts) RunErrorForErrno(err, target_.path, where);
  }
}
