// What a folder allows, the file system a file is on, and the syncs that
// make a commit durable.
#pragma once

#include <string>

#include "base/run_error.h"

// Whether the folder (a descriptor) is append-only or immutable (chattr +a,
// +i): names made there could not be renamed or removed again. False where
// the file system has no such flags or they cannot be read.
bool FolderIsAppendOnly(int dir);

// The copy-on-write file system the open file is on ("btrfs", "ZFS",
// "bcachefs"), where an overwrite needs new blocks whatever was reserved;
// empty for any other.
std::string CopyOnWriteFileSystem(int fd);

// fsync, where a file system that has none (EINVAL) is no failure.
bool SyncFailed(int fd);

// A descriptor of the folder for its sync: -1 for a folder that cannot be
// read, which cannot be synced.
int OpenFolderForSync(int dir, const std::string& path, Where where);
// Syncs the folder (nothing for -1), so that a rename or a rewrite in it
// survives a power loss.
void SyncFolder(int folder, const std::string& path, Where where);
