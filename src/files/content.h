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

// A folder's sync that can wait for the command's last file: one sync
// makes every rename and removal made in the folder before it survive a
// power loss, and until then each file there is its old one or its new
// one. Takes the descriptor (-1: nothing to sync); `path` is the file
// whose change it keeps, which a failure names.
void SyncFolderLater(int folder, const std::string& path);
// The folder (a descriptor) was synced just now: it waits no more.
void FolderSynced(int folder);
// Syncs every waiting folder, once each; the first failure is the
// run-time error of its path, after the others were still synced.
void SyncWaitingFolders(Where where);
// The same at the end of a command that failed or was broken: for the
// renames it made, failures unreported. Never fails.
void SyncWaitingFoldersQuietly();
