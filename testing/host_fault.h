// Test helper over the host seam: counts the file layer's host calls and
// makes a chosen one fail, write short, be interrupted or raise a signal,
// so that a test can fail "call k" for every k of an operation in turn.
#pragma once

enum class HostCall {
  kOpen,
  kRead,
  kWrite,
  kLseek,
  kFsync,
  kRename,
  kClose,
  kFstat,
  kFchmod,
  kFchown,
  kUnlink,
  kLink,
  kLock,
  kTruncate,
  kReserve,    // fallocate
  kAttribute,  // listing, reading, setting or removing an extended attribute
  kMkdir,
  kAny,  // every call of the kinds above, whatever its kind
  // The probes of names, links, permissions and folders, the clock, the
  // host's name and other processes, counted only by their own kind: a
  // probe that fails makes the layer take the name as it is or give up, and
  // the call that follows tells. Calls on folders count here: an open with
  // O_DIRECTORY as kOpendir, the close of a folder's descriptor as
  // kClosedir, and its fsync as kSyncDir, which comes after a replacement
  // has taken the target's place.
  kStat,   // fstatat that follows a link, or of a descriptor (AT_EMPTY_PATH)
  kLstat,  // fstatat with AT_SYMLINK_NOFOLLOW
  kReadlink,
  kAccess,
  kOpendir,
  kReaddir,
  kClosedir,
  kClock,
  kSyncDir,
  kKill,
  kHostName,
  kIdentity,  // the birth time (statx) or the generation of an inode
  kFlags,     // an inode's flags (append-only and its kin)
  kStatfs,
  // umask, geteuid and getpid cannot fail and are not counted.
};

// Installs counting calls into g_host while it lives and restores the real
// ones after. One fault at a time; setting one resets the counts.
class HostFault {
 public:
  HostFault();
  ~HostFault();
  HostFault(const HostFault&) = delete;
  HostFault& operator=(const HostFault&) = delete;

  // The nth call (from 1) of `kind` fails with err, once. EINTR makes the
  // call report an interruption without doing anything.
  void FailNth(HostCall kind, int n, int err);
  // The nth write writes only half of what it is given (at least a byte).
  void ShortWriteNth(int n);
  // The nth call of `kind` raises `sig` instead of being made, as a crash
  // inside it would.
  void RaiseAtNth(HostCall kind, int n, int sig);
  // Break comes (as SIGTERM brings it) just before the nth call of `kind`,
  // which is then made.
  void BreakBeforeNth(HostCall kind, int n);
  // No fault; counts reset.
  void Clear();

  // Calls of `kind` since the last fault was set (or Clear).
  int Count(HostCall kind) const;
  // True once the fault has been applied.
  bool Fired() const;
};
