// The host calls of the file layer, behind one table so that tests can make
// any single call fail. The shipped program never changes the table. The
// Host* routines below are the only callers of the table; they retry calls
// that a signal interrupted. Names are looked up relative to a folder's
// descriptor, one component at a time (walk.h), so that the kernel never
// follows a link on the program's behalf.
//
// One header for both hosts: host.cc realises it on Linux, host_win.cc on
// Windows, where a descriptor is the C runtime's over a Windows handle and
// a folder's descriptor stands for its path.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#ifndef _WIN32
#include <dirent.h>
#include <sys/file.h>
#include <sys/quota.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>

#include <linux/fs.h>
#endif

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What the host says about a file, and the types of its permission bits
// and owners: Linux's own; on Windows the same fields, from the file's
// information (host_win.cc says which).
#ifdef _WIN32
using FileMode = uint32_t;
using UserId = uint32_t;
using GroupId = uint32_t;
struct FileInfo {
  uint64_t st_dev = 0;  // the volume's serial number
  uint64_t st_ino = 0;  // the file's id on it, its lower 64 bits
  FileMode st_mode = 0;
  uint32_t st_nlink = 0;
  UserId st_uid = 0;
  GroupId st_gid = 0;
  int64_t st_size = 0;
  time_t st_mtime = 0;
  timespec st_mtim = {};      // st_mtime with its nanoseconds
  timespec st_birthtim = {};  // when the file was made
  uint64_t st_ino_high = 0;   // the upper half of a 128-bit file id (ReFS)
};
#else
using FileMode = mode_t;
using UserId = uid_t;
using GroupId = gid_t;
using FileInfo = struct stat;
#endif

// Whether two files' information is of one file: the same number on the
// same device or volume (on Windows all 128 bits of the file id).
inline bool SameFileInfo(const FileInfo& a, const FileInfo& b) {
#ifdef _WIN32
  if (a.st_ino_high != b.st_ino_high) return false;
#endif
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
// Whether the host gave the file a number at all (0: none to compare).
inline bool HasFileNumber(const FileInfo& st) {
#ifdef _WIN32
  if (st.st_ino_high != 0) return true;
#endif
  return st.st_ino != 0;
}

#ifdef _WIN32
// The POSIX names the file layer shares that Windows' C runtime lacks, with
// the meaning host_win.cc gives them.
constexpr int O_NOFOLLOW = 0x10000;
constexpr int O_DIRECTORY = 0x20000;
constexpr int O_PATH = 0x40000;
constexpr int O_CLOEXEC = 0x80000;
constexpr int O_NONBLOCK = 0x100000;
constexpr int O_NOCTTY = 0x200000;
constexpr int O_TMPFILE = 0x400000 | O_DIRECTORY;
constexpr int AT_FDCWD = -100;
constexpr int AT_SYMLINK_NOFOLLOW = 0x100;
constexpr int AT_EACCESS = 0x200;
constexpr int AT_SYMLINK_FOLLOW = 0x400;
constexpr int AT_EMPTY_PATH = 0x1000;
constexpr int LOCK_SH = 1;
constexpr int LOCK_EX = 2;
constexpr int LOCK_NB = 4;
constexpr int LOCK_UN = 8;
constexpr int EDQUOT = 1001;
constexpr int ENOMEDIUM = 1002;
constexpr int NAME_MAX = 255;
constexpr FileMode S_IFLNK = 0xA000;
constexpr FileMode S_ISVTX = 01000;
constexpr FileMode S_ISUID = 04000;
// No file has the flags of FS_IOC_GETFLAGS: HostFileFlags always fails.
constexpr uint32_t FS_APPEND_FL = 0x20, FS_IMMUTABLE_FL = 0x10;
constexpr bool S_ISLNK(FileMode mode) { return (mode & S_IFMT) == S_IFLNK; }
// A volume's room, as GetDiskFreeSpace gives it: what the user may still
// write, which the volume's quota for the user has already limited.
struct statvfs {
  uint64_t f_bsize = 0, f_frsize = 0, f_bavail = 0;
};
// Quotas have no call of their own: HostQuota always fails.
struct dqblk {
  uint64_t dqb_bhardlimit = 0, dqb_curspace = 0;
  uint32_t dqb_valid = 0;
};
constexpr int USRQUOTA = 0, GRPQUOTA = 1;
constexpr uint32_t QIF_BLIMITS = 1;
constexpr int64_t QIF_DQBLKSIZE = 1024;
#endif

struct HostCalls {
  int (*openat)(int dir, const char* name, int flags, FileMode mode);
  ssize_t (*read)(int fd, void* buf, size_t count);
  ssize_t (*write)(int fd, const void* buf, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fsync)(int fd);
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  int (*close)(int fd);
  int (*fstat)(int fd, FileInfo* st);
  int (*fchmod)(int fd, FileMode mode);
  int (*fchown)(int fd, UserId owner, GroupId group);
  int (*unlinkat)(int dir, const char* name, int flags);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  int (*flock)(int fd, int operation);
  int (*ftruncate)(int fd, off_t length);
  int (*fstatat)(int dir, const char* name, FileInfo* st, int flags);
  ssize_t (*readlinkat)(int dir, const char* name, char* buf, size_t size);
  int (*faccessat)(int dir, const char* name, int mode, int flags);
#ifndef _WIN32
  DIR* (*fdopendir)(int fd);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
#endif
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
  int (*mkdirat)(int dir, const char* name, FileMode mode);
#ifndef _WIN32
  int (*statx)(int dir, const char* name, int flags, unsigned int mask, struct statx* st);
  // FS_IOC_GETVERSION and FS_IOC_GETFLAGS, which give an int.
  int (*ioctl_int)(int fd, unsigned long request, long* value);
  int (*fstatfs)(int fd, struct statfs* st);
#endif
  // These cannot fail.
  FileMode (*umask)(FileMode mask);
  UserId (*geteuid)();
  GroupId (*getegid)();
  pid_t (*getpid)();
#ifdef _WIN32
  // Windows' own calls, on handles (as integers). Each is a Win32 call,
  // failing with -1 and errno: every file and folder the table opens by
  // name is opened by create_file (CreateFileW), and every read, write and
  // lock of a file goes through the four after it (ReadFile, WriteFile,
  // LockFileEx and UnlockFileEx on `length` bytes from `offset`).
  intptr_t (*create_file)(const wchar_t* path, uint32_t access, uint32_t share,
                          uint32_t creation, uint32_t flags);
  ssize_t (*read_file)(intptr_t handle, void* buf, uint32_t count);
  ssize_t (*write_file)(intptr_t handle, const void* buf, uint32_t count);
  int (*lock_file)(intptr_t handle, uint64_t offset, uint64_t length, bool exclusive, bool wait);
  int (*unlock_file)(intptr_t handle, uint64_t offset, uint64_t length);
  // Whether the open file goes when its last handle closes
  // (FileDispositionInfo).
  int (*delete_on_close)(int fd, bool on);
  // The open file takes the name `name` in the folder `dir`, over a file
  // of that name only where `replace` (FileRenameInfo).
  int (*rename_open)(int fd, int dir, const char* name, bool replace);
  // flock's operations on the lock file beside the open file (HostLockOwnFile).
  int (*lock_beside)(int fd, int operation);
  // The ACL and the attributes of the open file `from` given to `to`.
  int (*copy_security)(int from, int to);
  // The open folder's owner and ACL in SDDL, and the running user's SID.
  int (*folder_security)(int fd, std::string* sddl, std::string* user);
#endif
};

// The table every file operation goes through.
extern HostCalls g_host;

// The real calls, for restoring the table.
HostCalls RealHostCalls();

// Each is its call through the table, retried while interrupted: -1 (or
// null) and errno on failure. `dir` is a folder's descriptor or AT_FDCWD.
// HostOpenAt adds O_NONBLOCK, O_NOCTTY and O_CLOEXEC: no open blocks,
// takes a terminal or outlives an exec.
int HostOpenAt(int dir, const std::string& name, int flags, FileMode mode = 0);
ssize_t HostRead(int fd, void* buf, size_t count);
off_t HostSeek(int fd, int64_t offset);  // from the start
int HostFsync(int fd);
int HostRenameAt(int from_dir, const std::string& from, int to_dir, const std::string& to);
int HostFstat(int fd, FileInfo* st);
int HostFchmod(int fd, FileMode mode);
int HostFchown(int fd, UserId owner, GroupId group);
int HostUnlinkAt(int dir, const char* name);  // async-signal-safe
int HostLinkAt(int from_dir, const std::string& from, int to_dir, const std::string& to,
               int flags);
int HostFlock(int fd, int operation);
// The lock the program's own readers and writers of a file take (lock.h),
// with flock's operations: flock itself on Linux. Windows' locks are
// mandatory, so there it is a byte of a hidden lock file beside the file
// (kLockFileName), keyed by the file's name: the BBS's own reads of a
// bulletin never fail while a rewrite holds it. Given up at HostClose.
int HostLockOwnFile(int fd, int operation);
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
int HostMkdirAt(int dir, const std::string& name, FileMode mode);
#ifndef _WIN32
// The file's inode and, where the file system keeps one, its birth time
// (STATX_BTIME in stx_mask).
int HostBirthStat(int fd, struct statx* st);
// The inode's generation (FS_IOC_GETVERSION), where the file system has one.
int HostGeneration(int fd, uint32_t* generation);
#endif
#ifdef _WIN32
// The lock files' name, one in each folder that holds a file locked.
constexpr char kLockFileName[] = ".rororido-lock";
// Each is its call through the table (Windows' own, above).
int HostDeleteOnClose(int fd, bool on);
int HostRenameOpen(int fd, int dir, const std::string& name, bool replace);
int HostCopySecurity(int from, int to);
int HostFolderSecurity(int fd, std::string* sddl, std::string* user);
#endif
// The inode's flags (FS_IOC_GETFLAGS: FS_APPEND_FL and its kin).
int HostFileFlags(int fd, uint32_t* flags);
// The file system's magic number (statfs f_type).
int HostFileSystemType(int fd, int64_t* type);
int HostStatAt(int dir, const std::string& name, FileInfo* st, int flags);
// Follows links the kernel's way: only to choose an error code, never
// before an open.
int HostStat(const std::string& path, FileInfo* st);
ssize_t HostReadlinkAt(int dir, const std::string& name, char* buf, size_t size);
// faccessat with the effective ids, as the open that follows will use.
int HostAccessAt(int dir, const std::string& name, int mode, int flags = 0);
#ifndef _WIN32
DIR* HostFdOpenDir(int fd);
// The next entry; null at the end, or on failure with errno set.
dirent* HostReadDir(DIR* dir);
int HostCloseDir(DIR* dir);
#endif
// Closing releases the descriptor even when interrupted, so an interrupted
// close is success.
int HostClose(int fd);
// CLOCK_REALTIME; zero when the clock cannot be read.
timespec HostNow();
// CLOCK_MONOTONIC in milliseconds; -1 when it cannot be read.
int64_t HostMonotonicMs();
// True only when no process has this id (kill(pid, 0) fails with ESRCH).
bool HostProcessGone(pid_t pid);
// The machine's name; empty when it cannot be had.
std::string HostName();
// The host's words for an errno: strerror's; on Windows, for an error of
// its own (base/windows_paths.h), the system's message.
std::string HostReason(int err);
// The current folder as a host path; empty when it cannot be had.
std::string HostCurrentFolder();
// Whether a host path names its place without the current folder.
bool HostPathIsAbsolute(std::string_view path);
// A host path as the host's own messages write it: as it is on Linux; with
// "\" for each "/" on Windows.
std::string HostShownPath(std::string_view path);
FileMode HostUmask();  // read without changing it
UserId HostEuid();
GroupId HostEgid();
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
// Waits a second at most for a descriptor left non-blocking to take more:
// false when it did not.
bool HostAwaitWritable(int fd);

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
