// The host calls of the file layer, behind one table so that tests can make
// any single call fail. The shipped program never changes the table. The
// Host* routines below are the only callers of the table; they retry calls
// that a signal interrupted.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>

struct HostCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buf, size_t count);
  ssize_t (*write)(int fd, const void* buf, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* st);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*unlink)(const char* path);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  ssize_t (*readlink)(const char* path, char* buf, size_t size);
  int (*faccessat)(int dirfd, const char* path, int mode, int flags);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  int (*clock_gettime)(clockid_t clock, timespec* now);
  // These cannot fail.
  mode_t (*umask)(mode_t mask);
  uid_t (*geteuid)();
  pid_t (*getpid)();
};

// The table every file operation goes through.
extern HostCalls g_host;

// The real calls, for restoring the table.
HostCalls RealHostCalls();

// Each is its call through the table, retried while interrupted: -1 (or
// null) and errno on failure. HostOpen adds O_NONBLOCK, O_NOCTTY and
// O_CLOEXEC: no open blocks, takes a terminal or outlives an exec.
int HostOpen(const std::string& path, int flags, mode_t mode = 0);
ssize_t HostRead(int fd, void* buf, size_t count);
off_t HostSeek(int fd, int64_t offset);  // from the start
int HostFsync(int fd);
int HostRename(const std::string& from, const std::string& to);
int HostFstat(int fd, struct stat* st);
int HostFchmod(int fd, mode_t mode);
int HostFchown(int fd, uid_t owner, gid_t group);
int HostUnlink(const char* path);  // async-signal-safe
int HostStat(const std::string& path, struct stat* st);
int HostLstat(const std::string& path, struct stat* st);
ssize_t HostReadlink(const std::string& path, char* buf, size_t size);
// faccessat with the effective ids, as the open that follows will use.
int HostAccess(const std::string& path, int mode);
DIR* HostOpenDir(const std::string& path);
// The next entry; null at the end, or on failure with errno set.
dirent* HostReadDir(DIR* dir);
// Closing releases the descriptor even when interrupted, so an interrupted
// close is success.
int HostClose(int fd);
int HostCloseDir(DIR* dir);
// CLOCK_REALTIME; zero when the clock cannot be read.
timespec HostNow();
mode_t HostUmask();  // read without changing it
uid_t HostEuid();
pid_t HostPid();

// Reads until `count` bytes or the end of the file: the bytes read, or -1.
ssize_t ReadFully(int fd, void* buf, size_t count);

// Writes all of `bytes` through the table: short writes are continued and
// EINTR retried; a descriptor that someone else left non-blocking is waited
// for, a second at most. 0, or the errno of the write that failed (ENOSPC
// for a write that wrote nothing). With `give_up`, asked before each write
// (a signal interrupted the last one, or cut it short): true abandons the
// rest and gives EINTR, so that Break ends a write that blocks.
int WriteAll(int fd, std::string_view bytes, bool (*give_up)() = nullptr);
