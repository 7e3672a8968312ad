// Whole-file replacement and the registry of its hidden names.
#include "files/replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/host.h"
#include "base/signals.h"
#include "files/attributes.h"
#include "files/content.h"
#include "files/lock.h"
#include "files/owner_rights.h"
#include "files/paths.h"
#include "files/recovery.h"
#include "files/state_folder.h"
#include "files/unnamed.h"
#include "files/user_groups.h"
#include "files/walk.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;

// Hidden names in storage a signal handler may read: a slot's folder and
// name are complete before `used` is set. A slot is claimed for the life
// of a replacement beside its target.
constexpr int kTempSlots = 16;
struct TempSlot {
  volatile sig_atomic_t used = 0;
  int dir = AT_FDCWD;
  char name[NAME_MAX + 1];
};
TempSlot g_temp_slots[kTempSlots];
Replacement* g_temp_owner[kTempSlots];

int ClaimTempSlot(Replacement* owner) {
  for (int i = 0; i < kTempSlots; ++i) {
    if (!g_temp_owner[i]) {
      g_temp_owner[i] = owner;
      return i;
    }
  }
  return -1;
}

// Why a file of another user is kept in place rather than replaced by one
// of ours; empty where the change of owner takes no right from anyone.
std::string WhyOwnerStays(const WalkedPath& w) {
  const FileInfo& st = w.st;
  std::vector<GroupId> groups;
  std::string owner;
  bool known = GroupsOf(st.st_uid, &groups, &owner);
  if (!known) owner = "uid " + std::to_string(st.st_uid);
  FileInfo folder;
  if (HostStatAt(w.dir.fd, "", &folder, AT_EMPTY_PATH) != 0) return std::strerror(errno);
  // There the kernel lets only the file's or the folder's owner replace it.
  if ((folder.st_mode & S_ISVTX) && folder.st_uid != HostEuid())
    return "owned by " + owner + " in a sticky folder, where it cannot be replaced";
  if (st.st_mode & S_ISUID) return "owned by " + owner + " and set-user-id";
  if (!InOurGroups(st.st_gid)) return "owned by " + owner + ", in a group a new file of ours cannot have";
  if (!known) return "owned by " + owner + ", whose groups are not known here";
  std::vector<AclEntry> acl;
  OwnedFd fd(HostOpenAt(w.dir.fd, w.name, O_RDONLY | O_NOFOLLOW));
  if (fd.fd < 0) return std::strerror(errno);
  std::string value(64 * 1024, '\0');
  ssize_t n = HostGetAttribute(fd.fd, "system.posix_acl_access", value.data(), value.size());
  if (n >= 0) {
    value.resize(static_cast<size_t>(n));
    if (!ParseAcl(value, &acl)) return "owned by " + owner + ", with an access ACL that cannot be read";
  }
  if (unsigned lost = RightsLost(st.st_uid, groups, st.st_mode, st.st_gid, acl))
    return LostRightsReason(owner, lost);
  return "";
}

// Why the file is rewritten in place; empty when a new file replaces it.
std::string WhyInPlace(const WalkedPath& w, bool dir_writable, bool append_only) {
  if (!dir_writable) return "its folder cannot be written";
  if (append_only) return "its folder is append-only: nothing made there could be renamed or removed";
  if (!w.exists) return "";
  const FileInfo& st = w.st;
  // A hard-linked file is written in place so that every link sees it. Not
  // "!= 1": a file another run is renaming over at this moment shows 0.
  if (st.st_nlink > 1) return "it has " + std::to_string(st.st_nlink) + " links";
  if (HostAccessAt(w.dir.fd, w.name, R_OK, AT_SYMLINK_NOFOLLOW) != 0)
    return "it cannot be read, so neither can the ACL and attributes a new file would need";
  if (HostEuid() == 0 || st.st_uid == HostEuid()) return "";
  return WhyOwnerStays(w);
}

// The checks of Begin, and where the content goes.
ReplacementTarget CheckTarget(const WalkedPath& w, bool must_exist, Where where) {
  if (w.err) {
    if (w.folder_missing) RunErrorOn(kPathNotFound, w.target, "No such directory", where);
    RunErrorForWalk(w, w.err == ELOOP ? w.text : w.target, where);
  }
  ReplacementTarget t;
  t.path = w.target;
  t.name = w.name;
  t.exists = w.exists;
  const FileInfo& st = w.st;
  if (!t.exists && must_exist) RunErrorForErrno(ENOENT, t.path, where);
  if (t.exists) {
    if (!S_ISREG(st.st_mode)) RunErrorOn(kAccessDenied, t.path, "not a regular file", where);
    if (HostAccessAt(w.dir.fd, w.name, W_OK, AT_SYMLINK_NOFOLLOW) != 0)
      RunErrorForErrno(errno, t.path, where);
    if ((st.st_mode & 0222) == 0) RunErrorOn(kAccessDenied, t.path, "read-only file", where);
  }
  bool dir_writable = HostAccessAt(w.dir.fd, ".", W_OK | X_OK) == 0;
  int dir_errno = errno;
  if (!t.exists && !dir_writable) RunErrorForErrno(dir_errno, t.path, where);
  bool append_only = dir_writable && FolderIsAppendOnly(w.dir.fd);
  t.why_in_place = WhyInPlace(w, dir_writable, append_only);
  t.in_place = !t.why_in_place.empty();
  t.recovery_beside = dir_writable && !append_only;
  if (t.exists) {
    t.mode = st.st_mode & 07777;
    t.keep_owner = HostEuid() == 0;
    t.uid = st.st_uid;
    t.gid = st.st_gid;
  } else {
    t.mode = 0666 & ~HostUmask();
  }
  return t;
}

// In-place writes check now that the target opens for writing, and leave
// it as it is: its folder, walked anew.
WalkedPath CheckOpensForWriting(const std::string& path, bool exists, Where where) {
  WalkedPath w = Replacement::WalkToTarget(path, where);
  FileInfo st;
  if (exists && HostClose(OpenRegular(w, O_WRONLY, 0, path, &st, where)) != 0)
    RunErrorForErrno(errno, path, where);
  return w;
}

}  // namespace

WalkedPath Replacement::WalkToTarget(const std::string& path, Where where) {
  WalkedPath w = WalkPath(path, WalkRules{.match_case = false});
  if (w.err) RunErrorForWalk(w, path, where);
  if (w.name.empty() || (w.exists && !S_ISREG(w.st.st_mode)))
    RunErrorOn(kAccessDenied, path, "not a regular file", where);
  return w;
}

void Replacement::Begin(const std::string& dos_name, bool must_exist, Where where) {
  Abandon();
  absent_waiting_ = false;
  CheckName(dos_name, where);
  WalkedPath w = WalkPath(DosToHostPath(dos_name));
  // Named before any check may stop the command: a rewrite that waits for
  // a file that is not there.
  if (!w.exists) absent_waiting_ = RecoverBeforeWriting(w, w.target, where);
  target_ = CheckTarget(w, must_exist, where);
  // Before any sweep and before a byte is written: a rewrite in place that
  // was cut short is finished first.
  if (w.exists) RecoverBeforeWriting(w, target_.path, where);
  active_ = true;
  try {
    if (!target_.in_place) {
      slot_ = ClaimTempSlot(this);
      if (slot_ < 0 || !CreateBeside(w, where)) {
        Abandon();
        active_ = true;
        target_.in_place = true;
        target_.why_in_place = "its group, ACL or attributes cannot be given to a new file";
      }
    }
    if (target_.in_place) {
      WalkedPath now = CheckOpensForWriting(target_.path, target_.exists, where);
      // The content is gathered straight into the recovery file.
      recovery_ = std::make_unique<RecoveryFile>();
      recovery_->Begin(now.dir.fd, target_.recovery_beside, target_.path, where);
    }
  } catch (...) {
    Abandon();
    throw;
  }
}

// The file the content goes to, beside the target: unnamed where the file
// system allows it, else under a hidden name kept in the registry. False
// when the file's group, ACL or extended attributes could not be the
// target's.
bool Replacement::CreateBeside(WalkedPath& folder, Where where) {
  const int dir = folder.dir.fd;  // still this number once dir_ holds it
  AddSignalCleanup(RemoveTemporaryFilesFromSignal);
  int err = 0;
  fd_ = OpenUnnamedIn(folder.dir.fd, O_WRONLY, &err);
  if (err) AbandonFor(err, where);
  // Hidden files named from the start are spared for a while: their lock
  // comes just after their name.
  SweepLeftovers(folder.dir.fd, fd_ >= 0 ? Sweep::kAll : Sweep::kSpareYoung);
  if (fd_ < 0) {
    std::string name;
    fd_ = CreateHidden(folder.dir.fd, O_WRONLY, &name);
    if (fd_ < 0) RunErrorForErrno(errno, target_.path, where);
    dir_ = folder.dir.Release();
    NameTemporary(name);
  }
  return GroupKept(where) && AttributesKept(dir, folder.name, where);
}

// The old file's ACL and extended attributes on the new one; where they
// cannot be read (a file we may not read) or set, it is written in place.
bool Replacement::AttributesKept(int dir, const std::string& name, Where where) {
  if (!target_.exists) return true;
  if (HostAccessAt(dir, name, R_OK, AT_SYMLINK_NOFOLLOW) != 0) return false;
  int old = HostOpenAt(dir, name, O_RDONLY | O_NOFOLLOW);
  if (old < 0) AbandonFor(errno, where);
  int kept = CarryAttributes(old, fd_);
  if (HostClose(old) != 0) AbandonFor(errno, where);
  if (kept > 0) AbandonFor(kept, where);
  return kept == 0;
}

// A non-root owner keeps the file's group only if it may give it to the new
// file; otherwise the file is written in place.
bool Replacement::GroupKept(Where where) {
  if (HostEuid() == 0 || !target_.exists) return true;
  FileInfo st;
  if (HostFstat(fd_, &st) != 0) AbandonFor(errno, where);
  if (st.st_gid == target_.gid) return true;
  if (HostFchown(fd_, static_cast<UserId>(-1), target_.gid) == 0) return true;
  if (errno != EPERM) AbandonFor(errno, where);
  return false;
}

void Replacement::Write(std::string_view bytes, Where where) {
  if (pending_.size() + bytes.size() > kBufferSize) Flush(where);
  if (bytes.size() >= kBufferSize) Put(bytes, where);
  else pending_.append(bytes);
}

void Replacement::Flush(Where where) {
  if (pending_.empty()) return;
  Put(pending_, where);
  pending_.clear();
}

void Replacement::Put(std::string_view bytes, Where where) {
  int err = recovery_ ? recovery_->Gather(bytes) : WriteAll(fd_, bytes);
  if (err) AbandonFor(err, where);
}

void Replacement::Commit(Where where, FolderSync folders) {
  try {
    Flush(where);
    if (target_.in_place) {
      CommitInPlace(where);
    } else if (!CommitByRename(where)) {
      InPlaceAfterAll(where);
    }
  } catch (...) {
    Abandon();
    throw;
  }
  Abandon();
  // The file is there now, and another: what waited for it absent goes.
  if (absent_waiting_) RecoverAfterCreating(target_.path, where);
  if (folders == FolderSync::kNow) SyncWaitingFolders(where);
}

// Where another program holds the target open and lets no file take its
// place (Windows), the content goes into it in place after all, through
// its recovery file as any rewrite in place: the new file beside it is
// copied there, then goes.
void Replacement::InPlaceAfterAll(Where where) {
  const std::string& path = target_.path;
  target_.in_place = true;
  target_.why_in_place = "another program holds it open";
  WalkedPath now = CheckOpensForWriting(path, target_.exists, where);
  recovery_ = std::make_unique<RecoveryFile>();
  recovery_->Begin(now.dir.fd, target_.recovery_beside, path, where);
  if (HostSeek(fd_, 0) < 0) RunErrorForErrno(errno, path, where);
  std::string block(kBufferSize, '\0');
  for (;;) {
    EndIfBreak();
    ssize_t n = HostRead(fd_, block.data(), block.size());
    if (n < 0) RunErrorForErrno(errno, path, where);
    if (n == 0) break;
    if (int err = recovery_->Gather(std::string_view(block.data(), static_cast<size_t>(n))))
      AbandonFor(err, where);
  }
  int copied = fd_;
  fd_ = -1;
  if (HostClose(copied) != 0) RunErrorForErrno(errno, path, where);
  CommitInPlace(where);
}

// Never touched before the lock is held, so that a reader that takes the
// same lock sees the old file or the new one; and never before the new
// content is safe in a recovery file, so that a kill, a power cut or a full
// disk loses nothing. A new file is written in place only when no file
// beside it could be had; it is created now.
void Replacement::CommitInPlace(Where where) {
  const std::string& path = target_.path;
  WalkedPath w = WalkToTarget(path, where);
  FileInfo st;
  OwnedFd out(OpenRegular(w, O_WRONLY | O_CREAT, 0666, path, &st, where));
  LockFile(out.fd, LockKind::kExclusive, path, where);
  // Another run's rewrite, killed since Begin, is finished before ours.
  SettleLocked(w, out.fd, path, where);
  recovery_->Seal(w, out.fd, where);
  // A file made just now needs its name kept; one that was there has it.
  if (!w.exists) SyncFolderLater(OpenFolderForSync(w.dir.fd, path, where), path);
  recovery_->WriteInto(out.fd, path, where);
  if (HostClose(out.Release()) != 0) RunErrorForErrno(errno, path, where);
}

void Replacement::NameTemporary(const std::string& name) {
  temp_name_ = name;
  TempSlot& slot = g_temp_slots[slot_];
  slot.used = 0;
  slot.dir = dir_;
  std::memcpy(slot.name, name.c_str(), name.size() + 1);
  slot.used = 1;
}

void Replacement::ForgetTemporary() {
  if (slot_ >= 0) g_temp_slots[slot_].used = 0;
  temp_name_.clear();
}

void Replacement::Abandon() {
  recovery_.reset();
  if (fd_ >= 0) HostClose(fd_);
  fd_ = -1;
  if (!temp_name_.empty()) HostUnlinkAt(dir_, temp_name_.c_str());
  ForgetTemporary();
  if (dir_ >= 0) HostClose(dir_);
  dir_ = -1;
  if (slot_ >= 0) {
    g_temp_owner[slot_] = nullptr;
    slot_ = -1;
  }
  pending_.clear();
  pending_.shrink_to_fit();
  active_ = false;
}

void Replacement::AbandonFor(int err, Where where) {
  // A full disk is named where it is: the recovery file's folder.
  std::string folder = recovery_ ? recovery_->Folder() : "";
  Abandon();
  if (!folder.empty()) RecoveryWriteFails(err, folder, target_.path, where);
  RunErrorForErrno(err, target_.path, where);
}

void RemoveTemporaryFiles() {
  for (int i = 0; i < kTempSlots; ++i)
    if (g_temp_owner[i]) g_temp_owner[i]->Abandon();
}

void RemoveTemporaryFilesFromSignal() {
  for (const TempSlot& slot : g_temp_slots)
    if (slot.used) HostUnlinkAt(slot.dir, slot.name);
}

ReplacementTarget CheckReplacement(const std::string& dos_name, Where where) {
  CheckName(dos_name, where);
  WalkedPath w = WalkPath(DosToHostPath(dos_name));
  ReplacementTarget t = CheckTarget(w, false, where);
  if (!t.in_place) return t;
  if (!t.recovery_beside) {
    if (std::string problem = StateFolderProblem(); !problem.empty()) {
      if (StateFolderPath().empty()) RunError(kAccessDenied, problem, where);
      RunErrorOn(kAccessDenied, StateFolderPath(), problem, where);
    }
  }
  OwnedFd folder(HostOpenAt(w.dir.fd, ".", O_PATH | O_DIRECTORY));
  if (folder.fd >= 0) t.copy_on_write = CopyOnWriteFileSystem(folder.fd);
  return t;
}

std::vector<std::string> LeftoversBeside(const std::string& dos_name) {
  if (dos_name.find('\0') != std::string::npos) return {};
  WalkedPath w = WalkPath(DosToHostPath(dos_name));
  if (w.err) return {};
  size_t slash = w.target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : w.target.substr(0, slash + 1);
  std::vector<std::string> paths;
  for (const std::string& name : LeftoverNames(w.dir.fd)) paths.push_back(AbsolutePath(folder + name));
  return paths;
}
