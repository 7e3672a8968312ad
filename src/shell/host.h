// The host calls of the file layer, behind one table so that tests can make
// any single call fail. The shipped program never changes the table.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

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
};

// The table every file operation goes through.
extern HostCalls g_host;

// The real calls, for restoring the table.
HostCalls RealHostCalls();

// Writes all of `bytes` through the table: short writes are continued and
// EINTR retried; a descriptor that someone else left non-blocking is waited
// for, a second at most. 0, or the errno of the write that failed (ENOSPC
// for a write that wrote nothing).
int WriteAll(int fd, std::string_view bytes);
