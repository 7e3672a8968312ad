// The host calls of the file layer, behind one table so that tests can make
// any single call fail. The shipped program never changes the table. The
// Host* routines below are the only callers of the table; they retry calls
// that a signal interrupted. Names are looked up relative to a folder's
// descriptor, one component at a time (walk.h), so that the kernel never
// follows a link on the program's behalf.
#pragma once

#include <dirent.h>
#include <sys/quota.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <time.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct HostCalls {
  int (*openat)(int dir, const char* name, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buf, size_t count);
  ssize_t (*write)(int fd, const void* buf, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fsync)(int fd);
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* st);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*unlinkat)(int dir, const char* name, int flags);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  int (*flock)(int fd, int operation);
  int (*ftruncate)(int fd, off_t length);
  int (*fstatat)(int dir, const char* name, struct stat* st, int flags);
  ssize_t (*readlinkat)(int dir, const char* name, char* buf, size_t size);
  int (*faccessat)(int dir, const char* name, int mode, int flags);
  DIR* (*fdopendir)(int fd);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  int (*clock_gettime)(clockid_t clock, timespec* now);
  int (*kill)(pid_t pid, int sig);
  int (*gethostname)(char* name, size_t size);
  int (*fallocate)(int fd, int mode, off_t offset, off_t length);
  ssize_t (*flistxattr)(int fd, char* list, size_t size);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
  int (*fremovexattr)(int fd, const char* name);
  int (*fstatvfs)(int fd, struct statvfs* st);
  // quotactl_fd(2), which the C library does not wrap.
  int (*quotactl_fd)(int fd, int cmd, int id, void* addr);
  int (*mkdirat)(int dir, const char* name, mode_t mode);
  int (*statx)(int dir, const char* name, int flags, unsigned int mask, struct statx* st);
  // FS_IOC_GETVERSION and FS_IOC_GETFLAGS, which give an int.
  int (*ioctl_int)(int fd, unsigned long request, long* value);
  int (*fstatfs)(int fd, struct statfs* st);
  // These cannot fail.
  mode_t (*umask)(mode_t mask);
  uid_t (*geteuid)();
  gid_t (*getegid)();
  pid_t (*getpid)();
};

// The table every file operation goes through.
extern HostCalls g_host;

// The real calls, for restoring the table.
HostCalls RealHostCalls();

// Each is its call through the table, retried while interrupted: -1 (or
// null) and errno on failure. `dir` is a folder's descriptor or AT_FDCWD.
// HostOpenAt adds O_NONBLOCK, O_NOCTTY and O_CLOEXEC: no open blocks,
// takes a terminal or outlives an exec.
int HostOpenAt(int dir, const std::string& name, int flags, mode_t mode = 0);
ssize_t HostRead(int fd, void* buf, size_t count);
off_t HostSeek(int fd, int64_t offset);  // from the start
int HostFsync(int fd);
int HostRenameAt(int from_dir, const std::string& from, int to_dir, const std::string& to);
int HostFstat(int fd, struct stat* st);
int HostFchmod(int fd, mode_t mode);
int HostFchown(int fd, uid_t owner, gid_t group);
int HostUnlinkAt(int dir, const char* name);  // async-signal-safe
int HostLinkAt(int from_dir, const std::string& from, int to_dir, const std::string& to,
               int flags);
int HostFlock(int fd, int operation);
int HostTruncate(int fd, off_t length);
// fallocate with FALLOC_FL_KEEP_SIZE: room for `length` bytes from the
// start, the size unchanged.
int HostReserve(int fd, off_t length);
ssize_t HostListAttributes(int fd, char* list, size_t size);
ssize_t HostGetAttribute(int fd, const char* name, void* value, size_t size);
int HostSetAttribute(int fd, const char* name, const void* value, size_t size);
int HostRemoveAttribute(int fd, const char* name);
int HostStatFileSystem(int fd, struct statvfs* st);
// The quota (Q_GETQUOTA) of the user or group `id`, as `type` (USRQUOTA,
// GRPQUOTA) says, on the file system of `fd`.
int HostQuota(int fd, int type, unsigned id, struct dqblk* quota);
int HostMkdirAt(int dir, const std::string& name, mode_t mode);
// The file's inode and, where the file system keeps one, its birth time
// (STATX_BTIME in stx_mask).
int HostBirthStat(int fd, struct statx* st);
// The inode's generation (FS_IOC_GETVERSION), where the file system has one.
int HostGeneration(int fd, uint32_t* generation);
// The inode's flags (FS_IOC_GETFLAGS: FS_APPEND_FL and its kin).
int HostFileFlags(int fd, uint32_t* flags);
// The file system's magic number (statfs f_type).
int HostFileSystemType(int fd, int64_t* type);
int HostStatAt(int dir, const std::string& name, struct stat* st, int flags);
// Follows links the kernel's way: only to choose an error code, never
// before an open.
int HostStat(const std::string& path, struct stat* st);
ssize_t HostReadlinkAt(int dir, const std::string& name, char* buf, size_t size);
// faccessat with the effective ids, as the open that follows will use.
int HostAccessAt(int dir, const std::string& name, int mode, int flags = 0);
DIR* HostFdOpenDir(int fd);
// The next entry; null at the end, or on failure with errno set.
dirent* HostReadDir(DIR* dir);
// Closing releases the descriptor even when interrupted, so an interrupted
// close is success.
int HostClose(int fd);
int HostCloseDir(DIR* dir);
// CLOCK_REALTIME; zero when the clock cannot be read.
timespec HostNow();
// CLOCK_MONOTONIC in milliseconds; -1 when it cannot be read.
int64_t HostMonotonicMs();
// True only when no process has this id (kill(pid, 0) fails with ESRCH).
bool HostProcessGone(pid_t pid);
// The machine's name; empty when it cannot be had.
std::string HostName();
mode_t HostUmask();  // read without changing it
uid_t HostEuid();
gid_t HostEgid();
pid_t HostPid();

// Calls `each` with every name in the folder `dir` but "." and "..": 0, or
// the errno of the listing, which may have stopped part way.
int ForEachEntry(int dir, const std::function<void(std::string_view)>& each);

// Reads until `count` bytes or the end of the file: the bytes read, or -1.
ssize_t ReadFully(int fd, void* buf, size_t count);

// Writes all of `bytes` through the table: short writes are continued and
// EINTR retried; a descriptor that someone else left non-blocking is waited
// for, a second at most. 0, or the errno of the write that failed (ENOSPC
// for a write that wrote nothing). With `give_up`, asked before each write
// (a signal interrupted the last one, or cut it short): true abandons the
// rest and gives EINTR, so that Break ends a write that blocks.
int WriteAll(int fd, std::string_view bytes, bool (*give_up)() = nullptr);

// A second descriptor of an open file, so that its flock outlives the
// close of the first; given up at Release or destruction. Not through the
// table: it touches no file, and a failure only gives the lock up early.
class HeldLock {
 public:
  explicit HeldLock(int fd);
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  void Release();

 private:
  int fd_ = -1;
};

// A descriptor closed when it goes out of scope (AT_FDCWD and -1 are not).
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  explicit OwnedFd(int owned) : fd(owned) {}
  OwnedFd(OwnedFd&& other) noexcept : fd(other.Release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { Reset(-1); }
  // Closes the one held and holds `owned`.
  void Reset(int owned);
  // Gives the descriptor up without closing it.
  int Release();
};
