// The files a replacement keeps its new content in until the commit, and
// the syncs that make a commit durable.
#pragma once

#include <string>

#include "base/run_error.h"

// An unnamed file (O_TMPFILE, mode 0600) in the folder `dir`, opened with
// `access` (O_WRONLY or O_RDWR), that can be given a name later through
// /proc/self/fd: the descriptor; -1 with `err` 0 where the file system, or
// a missing /proc, rules it out, or with the errno of the failure.
int OpenUnnamedIn(int dir, int access, int* err);

// The copy an in-place rewrite is gathered in, in the temporary folder
// (TMPDIR, else /tmp): an unnamed file, or where there are none a hidden
// one removed at once. A temporary folder that is missing or cannot be
// written is a run-time error.
int OpenGatheringFile(Where where);

// The temporary folder, TMPDIR else /tmp, as its messages name it.
std::string TemporaryFolder();
// A descriptor (O_PATH) of the temporary folder, its links followed under
// the sticky-folder rule. One that is missing or refused is a run-time error.
int OpenTemporaryFolder(Where where);

// fsync, where a file system that has none (EINVAL) is no failure.
bool SyncFailed(int fd);

// A descriptor of the folder for its sync: -1 for a folder that cannot be
// read, which cannot be synced.
int OpenFolderForSync(int dir, const std::string& path, Where where);
// Syncs the folder (nothing for -1), so that a rename or a rewrite in it
// survives a power loss.
void SyncFolder(int folder, const std::string& path, Where where);
