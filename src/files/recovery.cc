// Recovery files: made, judged, written into their targets and removed.
// A recovery file is a 128-byte header, then the new content:
// "RORORIDO RECOVERY 1 DEV INO LENGTH CHECKSUM OLDSIZE OLDTIME", spaces,
// LF. The header is written last, so a file cut short has none.
#include "files/recovery.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "base/host.h"
#include "files/content.h"
#include "files/lock.h"
#include "files/paths.h"
#include "files/walk.h"

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kBlock = 64 * 1024;
constexpr char kMagic[] = "RORORIDO RECOVERY 1 ";

bool g_repairs = false;
std::set<std::string> g_noted;  // recovery files a reader has spoken of

struct Header {
  uint64_t dev = 0;
  uint64_t ino = 0;
  int64_t length = 0;
  uint64_t checksum = 0;
  int64_t old_size = 0;  // for a message only
  int64_t old_time = 0;  // likewise
};

std::string HeaderText(const Header& h) {
  char text[kHeaderSize + 1];
  int n = std::snprintf(text, sizeof text, "%s%" PRIu64 " %" PRIu64 " %" PRId64 " %" PRIu64
                        " %" PRId64 " %" PRId64, kMagic, h.dev, h.ino, h.length, h.checksum,
                        h.old_size, h.old_time);
  std::string header(text, static_cast<size_t>(std::min<int>(n, kHeaderSize - 1)));
  header.resize(kHeaderSize - 1, ' ');
  return header + "\n";
}

bool ParseHeader(const char* bytes, Header* h) {
  std::string text(bytes, kHeaderSize);
  if (text.compare(0, sizeof kMagic - 1, kMagic) != 0 || text.back() != '\n') return false;
  text.pop_back();
  int used = 0;
  return std::sscanf(text.c_str() + sizeof kMagic - 1,
                     "%" SCNu64 " %" SCNu64 " %" SCNd64 " %" SCNu64 " %" SCNd64 " %" SCNd64 "%n",
                     &h->dev, &h->ino, &h->length, &h->checksum, &h->old_size, &h->old_time,
                     &used) == 6 &&
         h->length >= 0;
}

// FNV-1a, 64 bits.
uint64_t AddToChecksum(uint64_t sum, const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    sum ^= static_cast<unsigned char>(bytes[i]);
    sum *= 0x100000001B3ull;
  }
  return sum;
}
constexpr uint64_t kChecksumStart = 0xCBF29CE484222325ull;

std::string RecoveryName(const struct stat& target) {
  return std::string(kRecoveryPrefix) + std::to_string(static_cast<uint64_t>(target.st_dev)) +
         "-" + std::to_string(static_cast<uint64_t>(target.st_ino));
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// `length` bytes of `from`, at its position, each block to `to` (unless
// -1): their checksum. A file that ends early is an I/O error.
uint64_t CopyBlocks(int from, int64_t length, int to, const std::string& path, Where where) {
  std::vector<char> block(kBlock);
  uint64_t sum = kChecksumStart;
  while (length > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(kBlock)));
    ssize_t n = ReadFully(from, block.data(), want);
    if (n < 0) RunErrorForErrno(errno, path, where);
    if (n == 0) RunErrorForErrno(EIO, path, where);
    sum = AddToChecksum(sum, block.data(), static_cast<size_t>(n));
    if (to >= 0) {
      int err = WriteAll(to, std::string_view(block.data(), static_cast<size_t>(n)));
      if (err) RunErrorForErrno(err, path, where);
    }
    length -= n;
    EndIfBreak();
  }
  return sum;
}

bool ReserveUnsupported(int err) { return err == EOPNOTSUPP || err == ENOSYS; }

// The content of `from` (at its position) over the target from its start:
// room first, so that a full disk fails before the old content is touched;
// no truncate before the end, so that nothing is lost on the way.
void Overwrite(int from, int64_t length, int target, bool* touched, const std::string& path,
               Where where) {
  if (length > 0 && HostReserve(target, static_cast<off_t>(length)) != 0 &&
      !ReserveUnsupported(errno))
    RunErrorForErrno(errno, path, where);
  if (HostSeek(target, 0) < 0) RunErrorForErrno(errno, path, where);
  *touched = true;
  CopyBlocks(from, length, target, path, where);
  if (HostTruncate(target, static_cast<off_t>(length)) != 0) RunErrorForErrno(errno, path, where);
  if (SyncFailed(target)) RunErrorForErrno(errno, path, where);
}

// What was found under the recovery name of one target, in one folder.
struct Found {
  Recovery state = Recovery::kNone;
  OwnedFd fd;        // open at its content, when pending
  OwnedFd own_dir;   // the temporary folder, when it is there
  int dir = AT_FDCWD;
  std::string name;
  std::string shown;  // its path, for messages
  std::string reason;
  int64_t length = 0;
};

void Judge(Found& f, const struct stat& target, Where where) {
  f.name = RecoveryName(target);
  struct stat st;
  if (HostStatAt(f.dir, f.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  auto verdict = [&](Recovery state, std::string reason) {
    f.state = state;
    f.reason = std::move(reason);
    if (state != Recovery::kPending) f.fd.Reset(-1);
  };
  if (!S_ISREG(st.st_mode)) return verdict(Recovery::kUntrusted, "not a regular file");
  f.fd.Reset(HostOpenAt(f.dir, f.name, O_RDONLY | O_NOFOLLOW));
  // Removed meanwhile by the writer that made it: nothing waits.
  if (f.fd.fd < 0 && errno == ENOENT) return;
  if (f.fd.fd < 0 || HostFstat(f.fd.fd, &st) != 0)
    return verdict(Recovery::kUntrusted, std::strerror(errno));
  if (st.st_nlink == 0) return verdict(Recovery::kNone, "");
  if (!S_ISREG(st.st_mode)) return verdict(Recovery::kUntrusted, "not a regular file");
  if (st.st_uid != HostEuid()) return verdict(Recovery::kUntrusted, "owned by another user");
  if (st.st_mode & 022) return verdict(Recovery::kUntrusted, "writable by others");
  if (st.st_nlink != 1) return verdict(Recovery::kUntrusted, "has other links");
  char bytes[kHeaderSize];
  Header h;
  ssize_t n = ReadFully(f.fd.fd, bytes, kHeaderSize);
  if (n < 0) RunErrorForErrno(errno, f.shown, where);
  if (n != static_cast<ssize_t>(kHeaderSize) || !ParseHeader(bytes, &h))
    return verdict(Recovery::kIncomplete, "incomplete");
  if (h.dev != static_cast<uint64_t>(target.st_dev) || h.ino != static_cast<uint64_t>(target.st_ino))
    return verdict(Recovery::kUntrusted, "made for another file");
  if (st.st_size != static_cast<off_t>(kHeaderSize) + h.length ||
      CopyBlocks(f.fd.fd, h.length, -1, f.shown, where) != h.checksum)
    return verdict(Recovery::kIncomplete, "incomplete");
  if (HostSeek(f.fd.fd, kHeaderSize) < 0) RunErrorForErrno(errno, f.shown, where);
  f.length = h.length;
  verdict(Recovery::kPending, "");
}

// Beside the target, then in the temporary folder.
Found Find(const WalkedPath& w, const struct stat& target, const std::string& path, Where where) {
  Found f;
  f.dir = w.dir.fd;
  f.shown = Join(FolderOf(path), RecoveryName(target));
  Judge(f, target, where);
  if (f.state != Recovery::kNone) return f;
  const std::string folder = TemporaryFolder();
  WalkedPath t = WalkPath(folder + "/", WalkRules{.match_case = false});
  if (t.err) return f;
  Found in_temp;
  in_temp.own_dir = std::move(t.dir);
  in_temp.dir = in_temp.own_dir.fd;
  in_temp.shown = Join(folder, RecoveryName(target));
  Judge(in_temp, target, where);
  return in_temp;
}

void RemoveFound(const Found& f, Where where) {
  if (HostUnlinkAt(f.dir, f.name.c_str()) != 0) RunErrorForErrno(errno, f.shown, where);
  OwnedFd folder(OpenFolderForSync(f.dir, f.shown, where));
  SyncFolder(folder.fd, f.shown, where);
}

// Under the target's exclusive lock: what a writer does with what it found.
void Settle(Found& f, const WalkedPath& w, int target, const std::string& path, Where where) {
  if (f.state == Recovery::kUntrusted) RunErrorOn(kAccessDenied, f.shown, f.reason, where);
  if (f.state == Recovery::kPending) {
    bool touched = false;
    Overwrite(f.fd.fd, f.length, target, &touched, path, where);
    OwnedFd folder(OpenFolderForSync(w.dir.fd, path, where));
    SyncFolder(folder.fd, path, where);
    NoteForStandardError(AbsolutePath(path) + ": finished an interrupted rewrite from " +
                         AbsolutePath(f.shown));
  }
  if (f.state != Recovery::kNone) RemoveFound(f, where);
}

// Takes the target's exclusive lock and settles what waits for it.
void RepairLocked(const WalkedPath& w, int target, const std::string& path, Where where) {
  LockFile(target, LockKind::kExclusive, path, where);
  struct stat st;
  if (HostFstat(target, &st) != 0) RunErrorForErrno(errno, path, where);
  Found again = Find(w, st, path, where);
  Settle(again, w, target, path, where);
}

bool SaysNotWritable(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY;
}

void NoteOnce(const Found& f, const std::string& text) {
  if (g_noted.insert(f.shown).second) NoteForStandardError(text);
}

}  // namespace

RecoveryStatus RecoveryFor(std::string_view dos_name) {
  RecoveryStatus status;
  try {
    if (dos_name.find('\0') != std::string_view::npos) return status;
    WalkedPath w = WalkPath(DosToHostPath(dos_name));
    if (w.err || !w.exists || !S_ISREG(w.st.st_mode)) return status;
    Found f = Find(w, w.st, w.text, Where::current());
    status.state = f.state;
    if (f.state != Recovery::kNone) status.path = AbsolutePath(f.shown);
    status.reason = f.reason;
  } catch (const RunErrorEnd&) {
    // A file that cannot be read is judged by the command that reads it.
  }
  return status;
}

void AllowRepairs() { g_repairs = true; }

void RecoverBeforeWriting(const WalkedPath& w, const std::string& path, Where where) {
  if (!w.exists) return;
  Found f = Find(w, w.st, path, where);
  if (f.state == Recovery::kNone) return;
  // Seen without the lock, it may be another run's, in the making or going:
  // only under the lock is it judged.
  f.fd.Reset(-1);
  struct stat st;
  OwnedFd target(OpenRegular(w, O_WRONLY, 0, path, &st, where));
  RepairLocked(w, target.fd, path, where);
  if (HostClose(target.Release()) != 0) RunErrorForErrno(errno, path, where);
}

int RecoverForReading(const WalkedPath& w, int fd, const std::string& path, off_t* size,
                      Where where) {
  OwnedFd in(fd);
  struct stat st;
  if (HostFstat(in.fd, &st) != 0) RunErrorForErrno(errno, path, where);
  Found f = Find(w, st, path, where);
  if (f.state == Recovery::kNone) return in.Release();
  if (g_repairs) {
    if (f.state == Recovery::kUntrusted) RunErrorOn(kAccessDenied, f.shown, f.reason, where);
    OwnedFd out(HostOpenAt(w.dir.fd, w.name, O_WRONLY | O_NOFOLLOW));
    if (out.fd < 0 && !SaysNotWritable(errno)) RunErrorForErrno(errno, path, where);
    if (out.fd >= 0 && HostAccessAt(f.dir, ".", W_OK | X_OK) == 0) {
      f.fd.Reset(-1);
      // Our own shared lock would hold up the exclusive one.
      UnlockFile(in.fd, path, where);
      RepairLocked(w, out.fd, path, where);
      if (HostClose(out.Release()) != 0) RunErrorForErrno(errno, path, where);
      LockFile(in.fd, LockKind::kShared, path, where);
      if (HostFstat(in.fd, &st) != 0 || HostSeek(in.fd, 0) < 0) RunErrorForErrno(errno, path, where);
      *size = st.st_size;
      return in.Release();
    }
  }
  if (f.state != Recovery::kPending) {
    NoteOnce(f, AbsolutePath(path) + ": ignored " + AbsolutePath(f.shown) + ": " + f.reason);
    return in.Release();
  }
  NoteOnce(f, AbsolutePath(path) + ": an interrupted rewrite waits in " + AbsolutePath(f.shown) +
                  "; read from there, and left for a command that writes files to finish");
  *size = static_cast<off_t>(f.length);
  return f.fd.Release();
}

// As Create chooses it.
RecoveryPlace RecoveryPlaceFor(const std::string& target_folder) {
  RecoveryPlace place;
  place.header_bytes = static_cast<int64_t>(kHeaderSize);
  place.folder = HostAccessAt(AT_FDCWD, target_folder, W_OK | X_OK) == 0 ? target_folder
                                                                          : TemporaryFolder();
  return place;
}

RecoveryFile::~RecoveryFile() {
  if (fd_ >= 0) HostClose(fd_);
  if (!name_.empty() && (!touched_ || whole_)) HostUnlinkAt(dir_, name_.c_str());
  if (dir_ >= 0) HostClose(dir_);
}

void RecoveryFile::Create(int dir, int target, int content, const std::string& path,
                          Where where) {
  struct stat st, gathered;
  if (HostFstat(target, &st) != 0 || HostFstat(content, &gathered) != 0)
    RunErrorForErrno(errno, path, where);
  std::string folder = FolderOf(path);
  if (HostAccessAt(dir, ".", W_OK | X_OK) == 0) {
    dir_ = HostOpenAt(dir, ".", O_PATH | O_DIRECTORY);
    if (dir_ < 0) RunErrorForErrno(errno, path, where);
  } else {
    folder = TemporaryFolder();
    dir_ = OpenTemporaryFolder(where);
  }
  const std::string name = RecoveryName(st);
  shown_ = Join(folder, name);
  for (int attempt = 0;; ++attempt) {
    fd_ = HostOpenAt(dir_, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd_ >= 0 || errno != EEXIST || attempt > 0) break;
    // Left by a rewrite of ours that was killed: the new content replaces it.
    Found left;
    left.dir = dir_;
    left.shown = shown_;
    Judge(left, st, where);
    if (left.state == Recovery::kUntrusted) RunErrorOn(kAccessDenied, shown_, left.reason, where);
    if (left.state != Recovery::kNone) RemoveFound(left, where);
  }
  if (fd_ < 0) RunErrorForErrno(errno, shown_, where);
  name_ = name;
  Header h;
  h.dev = static_cast<uint64_t>(st.st_dev);
  h.ino = static_cast<uint64_t>(st.st_ino);
  h.length = gathered.st_size;
  h.old_size = st.st_size;
  h.old_time = st.st_mtime;
  const std::string blank(kHeaderSize, '\0');
  if (int err = WriteAll(fd_, blank)) RunErrorForErrno(err, shown_, where);
  if (HostSeek(content, 0) < 0) RunErrorForErrno(errno, path, where);
  h.checksum = CopyBlocks(content, h.length, fd_, shown_, where);
  if (HostSeek(fd_, 0) < 0) RunErrorForErrno(errno, shown_, where);
  if (int err = WriteAll(fd_, HeaderText(h))) RunErrorForErrno(err, shown_, where);
  if (SyncFailed(fd_)) RunErrorForErrno(errno, shown_, where);
  OwnedFd sync(OpenFolderForSync(dir_, shown_, where));
  SyncFolder(sync.fd, shown_, where);
  length_ = h.length;
}

void RecoveryFile::WriteInto(int target, int sync_folder, const std::string& path, Where where) {
  if (HostSeek(fd_, kHeaderSize) < 0) RunErrorForErrno(errno, shown_, where);
  Overwrite(fd_, length_, target, &touched_, path, where);
  whole_ = true;
  SyncFolder(sync_folder, path, where);
  if (HostUnlinkAt(dir_, name_.c_str()) != 0) RunErrorForErrno(errno, shown_, where);
  name_.clear();
  OwnedFd sync(OpenFolderForSync(dir_, shown_, where));
  SyncFolder(sync.fd, shown_, where);
}
