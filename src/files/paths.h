// DOS-style names as the host opens them, the probes that tell whether a
// file is there and readable, and the read-only open of a regular file
// that the readers share. Every name is resolved by the walk (walk.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/host.h"
#include "base/run_error.h"

struct WalkedPath;

// A DOS name in a DOS directory. The "\" is always put between, so a
// directory given with a trailing "\" doubles it, as the BBS tools do.
inline std::string InDirectory(std::string_view dir, std::string_view name) {
  std::string path(dir);
  path += '\\';
  path += name;
  return path;
}

// A DOS-style path as text for the host, before any lookup: "\" becomes
// "/", runs of separators count as one, a leading drive letter is dropped
// (on Windows it stays, as does a UNC name). Each host's walk defines it.
std::string DosToHostPath(std::string_view dos_path);

// A DOS-style path as the host opens it: DosToHostPath, and a component
// missing under its exact name matches a directory entry that equals it
// ignoring ASCII case (the first in byte order). Never fails.
std::string MapPath(std::string_view dos_path);

// True only for a regular file that can be opened for reading. A name that
// is missing, or there but unreadable (no permission, a directory or other
// file that is not regular), is false; every other failure, a link refused
// in a sticky world-writable folder included, is that run-time error.
bool FileExists(std::string_view dos_name, Where where = Where::current());

// Why FileExists is false for a name that is there: "PATH: reason"; empty
// when the file is simply missing or FileExists is true. Fails as FileExists.
std::string WhyNotReadable(std::string_view dos_name, Where where = Where::current());

// True only when nothing is there under the name: not even a file that
// cannot be read. Fails as FileExists.
bool FileIsMissing(std::string_view dos_name, Where where = Where::current());

// Whether two DOS names reach one file: where both are there, the same
// file (through a link or a hard link too); where neither is, the same name
// in the same folder once every link is followed. Never fails: a name the
// walk cannot follow is the same only as one that stops at the same place.
bool SameFile(std::string_view dos_a, std::string_view dos_b);

// A name with a NUL byte is run-time error 3: the host would see it cut
// short and open another file.
void CheckName(const std::string& dos_name, Where where);

// The run-time error for a walk that stopped, naming `path` (a refused link
// is named itself).
[[noreturn]] void RunErrorForWalk(const WalkedPath& walked, const std::string& path, Where where);

// Whether readers lock what they read (files/lock.h): the files the program
// writes itself are read under a shared lock; the BBS's files are not.
enum class ReadLock { kNone, kShared };

// Opens the name a walk reached with `flags` (O_NOFOLLOW added) as a
// regular file (anything else is code 5): the descriptor, its status in `st`.
int OpenRegular(const WalkedPath& w, int flags, FileMode mode, const std::string& path,
                FileInfo* st, Where where);

// Where the bytes to read lie in a descriptor that OpenForReading gave:
// `size` bytes from `start`. A bounded span (a recovery file's content,
// which other bytes follow) is read to its size and no further; any other
// is read to the file's end, as it was when opened or as it has grown.
struct ReadSpan {
  int64_t start = 0;
  int64_t size = 0;
  bool bounded = false;
};

// Opens a DOS name read-only as a regular file (anything else is code 5):
// the descriptor, at the span's start; the host path goes to `path`. Under
// a shared lock, a rewrite in place that was cut short is first finished
// or, by a command that may not, read from its recovery file (recovery.h):
// the descriptor is then that file's, and the span its content.
int OpenForReading(const std::string& dos_name, ReadLock lock, std::string* path, ReadSpan* span,
                   Where where);
// The same for a host path already resolved, spelled exactly.
int OpenHostForReading(const std::string& host_path, ReadLock lock, ReadSpan* span, Where where);

// How much of `want` bytes a read at `offset` into the span may take.
size_t SpanAllows(const ReadSpan& span, int64_t offset, size_t want);
