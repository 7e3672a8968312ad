// DOS names mapped onto host paths, the existence probes, and the read-only
// open of a regular file.
#include "files/paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/host.h"
#include "files/lock.h"
#include "files/recovery.h"
#include "files/walk.h"

namespace {

enum class Probe { kReadable, kMissing, kUnreadable };

// What a failure says about the file: nothing there, or there but not to
// be read. Any other failure says nothing about the file.
bool SaysMissing(int err) { return err == ENOENT || err == ENOTDIR; }
bool SaysUnreadable(int err) { return err == EACCES || err == EPERM || err == EISDIR; }

// Whether a name opens for reading as a regular file; `why` is "PATH:
// reason" for one that is there but does not. Failures that tell neither
// are run-time errors.
Probe ProbeReadable(std::string_view dos_name, std::string* why, Where where) {
  if (dos_name.find('\0') != std::string_view::npos) {
    *why = std::string(dos_name) + ": a file name cannot hold a NUL byte";
    return Probe::kUnreadable;
  }
  WalkedPath w = WalkPath(DosToHostPath(dos_name));
  auto judge = [&](int err) {
    if (SaysMissing(err)) return Probe::kMissing;
    if (!SaysUnreadable(err)) RunErrorForErrno(err, w.text, where);
    *why = ShownPath(w.text) + ": " + std::strerror(err);
    return Probe::kUnreadable;
  };
  if (w.refused) RunErrorForWalk(w, w.text, where);
  if (w.err) return judge(w.err);
  if (!w.exists) return Probe::kMissing;
  if (S_ISREG(w.st.st_mode)) {
    OwnedFd fd(HostOpenAt(w.dir.fd, w.name, O_RDONLY | O_NOFOLLOW));
    if (fd.fd < 0) return judge(errno);
    if (HostFstat(fd.fd, &w.st) != 0) RunErrorForErrno(errno, w.text, where);
    if (S_ISREG(w.st.st_mode)) return Probe::kReadable;
  }
  *why = ShownPath(w.text) + ": not a regular file";
  return Probe::kUnreadable;
}

}  // namespace

std::string MapPath(std::string_view dos_path) {
  return WalkPath(DosToHostPath(dos_path), WalkRules{.lenient = true}).text;
}

bool FileExists(std::string_view dos_name, Where where) {
  std::string why;
  return ProbeReadable(dos_name, &why, where) == Probe::kReadable;
}

bool FileIsMissing(std::string_view dos_name, Where where) {
  std::string why;
  return ProbeReadable(dos_name, &why, where) == Probe::kMissing;
}

std::string WhyNotReadable(std::string_view dos_name, Where where) {
  std::string why;
  return ProbeReadable(dos_name, &why, where) == Probe::kUnreadable ? why : "";
}

bool SameFile(std::string_view dos_a, std::string_view dos_b) {
  WalkedPath a = WalkPath(DosToHostPath(dos_a)), b = WalkPath(DosToHostPath(dos_b));
  if (a.err || b.err) return a.err && b.err && AbsolutePath(a.target) == AbsolutePath(b.target);
  if (a.exists || b.exists)
    return a.exists && b.exists && SameFileInfo(a.st, b.st);
  FileInfo fa, fb;
  if (HostStatAt(a.dir.fd, "", &fa, AT_EMPTY_PATH) != 0 || HostStatAt(b.dir.fd, "", &fb, AT_EMPTY_PATH) != 0)
    return AbsolutePath(a.target) == AbsolutePath(b.target);
  return SameFileInfo(fa, fb) && SameNameInFolder(a.name, b.name);
}

void CheckName(const std::string& dos_name, Where where) {
  if (dos_name.find('\0') != std::string::npos)
    RunErrorOn(kPathNotFound, dos_name, "a file name cannot hold a NUL byte", where);
}

void RunErrorForWalk(const WalkedPath& walked, const std::string& path, Where where) {
  if (walked.refused) RunErrorOn(kAccessDenied, walked.refused_link, kRefusedLink, where);
  RunErrorForErrno(walked.err, path, where);
}

int OpenRegular(const WalkedPath& w, int flags, FileMode mode, const std::string& path,
                FileInfo* st, Where where) {
  OwnedFd fd(HostOpenAt(w.dir.fd, w.name, flags | O_NOFOLLOW, mode));
  if (fd.fd < 0) RunErrorForErrno(errno, path, where);
  if (HostFstat(fd.fd, st) != 0) RunErrorForErrno(errno, path, where);
  if (!S_ISREG(st->st_mode)) RunErrorOn(kAccessDenied, path, "not a regular file", where);
  return fd.Release();
}

namespace {

int OpenWalked(const WalkedPath& w, const std::string& path, ReadLock lock, ReadSpan* span,
               Where where) {
  if (w.err) RunErrorForWalk(w, path, where);
  if (!w.exists) RunErrorForErrno(ENOENT, path, where);
  if (!S_ISREG(w.st.st_mode)) RunErrorOn(kAccessDenied, path, "not a regular file", where);
  FileInfo st;
  OwnedFd fd(OpenRegular(w, O_RDONLY, 0, path, &st, where));
  *span = ReadSpan{.start = 0, .size = st.st_size};
  if (lock == ReadLock::kNone) return fd.Release();
  LockFile(fd.fd, LockKind::kShared, path, where);
  // A rewrite in place that was cut short is finished, or read around.
  return RecoverForReading(w, fd.Release(), path, span, where);
}

}  // namespace

int OpenForReading(const std::string& dos_name, ReadLock lock, std::string* path, ReadSpan* span,
                   Where where) {
  CheckName(dos_name, where);
  WalkedPath w = WalkPath(DosToHostPath(dos_name));
  *path = w.text;
  return OpenWalked(w, *path, lock, span, where);
}

int OpenHostForReading(const std::string& host_path, ReadLock lock, ReadSpan* span, Where where) {
  WalkedPath w = WalkPath(host_path, WalkRules{.match_case = false});
  return OpenWalked(w, host_path, lock, span, where);
}

size_t SpanAllows(const ReadSpan& span, int64_t offset, size_t want) {
  if (!span.bounded) return want;
  int64_t left = std::max<int64_t>(0, span.size - offset);
  return static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(want)));
}
