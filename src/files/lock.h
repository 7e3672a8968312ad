// Advisory locks between the program's own processes (HostLockOwnFile:
// flock; on Windows a byte of a lock file beside the file): a file that is
// rewritten in place is locked exclusively while it is rewritten, and the
// files the program writes are read under a shared lock, so that no reader
// of its own ever sees one half-written. A wait for a lock is bounded, and
// Break ends it.
#pragma once

#include <string_view>

#include "base/run_error.h"

// The longest wait for a lock; then run-time error 5 with kLockedReason.
constexpr int kLockWaitMs = 10000;
constexpr std::string_view kLockedReason = "locked by another process";

// No locks on this file system (some network and FUSE ones).
bool LocksUnsupported(int err);

enum class LockKind { kShared, kExclusive };

// Locks the open file `fd` (named `path` in a failure). A file system
// without locks leaves the file unlocked: there is nothing to wait for.
void LockFile(int fd, LockKind kind, std::string_view path, Where where);
// Ends the command as Break does (255) when Break is pending. Every loop
// that reads or copies a file looks at it once per buffer, so that no file
// is too large to stop in.
void EndIfBreak();
// Gives the lock up before the close, which gives it up anyway.
void UnlockFile(int fd, std::string_view path, Where where);
