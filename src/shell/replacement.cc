// Whole-file replacement and the registry of its temporary files.
#include "shell/replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "shell/host.h"
#include "shell/paths.h"
#include "shell/signals.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr int kMaxLinks = 40;

// Live temporary files, in storage a signal handler may read: a slot's path
// is complete before `used` is set.
constexpr int kTempSlots = 16;
constexpr size_t kTempPathMax = 4096;
struct TempSlot {
  volatile sig_atomic_t used = 0;
  char path[kTempPathMax];
};
TempSlot g_temp_slots[kTempSlots];
Replacement* g_temp_owner[kTempSlots];

int FreeTempSlot() {
  for (int i = 0; i < kTempSlots; ++i)
    if (!g_temp_slots[i].used) return i;
  return -1;
}

std::string TempNameIn(const std::string& dir) {
  static uint64_t counter = 0;
  timespec now = HostNow();
  uint64_t x = (static_cast<uint64_t>(HostPid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
               (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = dir + "/" + std::string(kTemporaryPrefix);
  for (int i = 0; i < 8; ++i) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 29;
    name += kChars[x % 36];
  }
  return name + ".tmp";
}

// Follows a chain of symbolic links to the file they name; the links stay.
// A name that cannot be looked at fails here: taken for a plain file, a
// link would be replaced by one.
std::string ResolveLinks(std::string path, Where where) {
  const std::string named = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (HostLstat(path, &st) != 0) {
      if (errno == ENOENT) return path;
      RunErrorForErrno(errno, path, where);
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(static_cast<size_t>(std::max<off_t>(st.st_size, PATH_MAX)) + 1);
    ssize_t n = HostReadlink(path, target.data(), target.size() - 1);
    if (n < 0) RunErrorForErrno(errno, path, where);
    std::string next(target.data(), static_cast<size_t>(n));
    if (next.empty()) RunErrorForErrno(ENOENT, path, where);
    path = next[0] == '/' ? next : DirectoryOf(path) + "/" + next;
  }
  RunErrorForErrno(ELOOP, named, where);
}

// In-place writes check now that the target opens for writing, and leave
// it as it is.
void CheckOpensForWriting(const std::string& path, Where where) {
  int fd = HostOpen(path, O_WRONLY);
  if (fd < 0) RunErrorForErrno(errno, path, where);
  struct stat st;
  int err = HostFstat(fd, &st) == 0 ? 0 : errno;
  bool regular = err == 0 && S_ISREG(st.st_mode);
  if (HostClose(fd) != 0 && err == 0) err = errno;
  if (err) RunErrorForErrno(err, path, where);
  if (!regular) RunErrorOn(kAccessDenied, path, "not a regular file", where);
}

// fsync on a file system that has none is no failure.
bool SyncFailed(int fd) { return HostFsync(fd) != 0 && errno != EINVAL; }

// The checks of Begin, and where the content goes.
ReplacementTarget CheckTarget(const std::string& dos_name, bool must_exist, Where where) {
  CheckName(dos_name, where);
  ReplacementTarget t;
  t.path = ResolveLinks(MapPath(dos_name), where);
  std::string dir = DirectoryOf(t.path);
  struct stat st;
  t.exists = HostStat(t.path, &st) == 0;
  if (!t.exists && (errno != ENOENT || must_exist)) RunErrorForErrno(errno, t.path, where);
  if (t.exists) {
    if (!S_ISREG(st.st_mode)) RunErrorOn(kAccessDenied, t.path, "not a regular file", where);
    if (HostAccess(t.path, W_OK) != 0) RunErrorForErrno(errno, t.path, where);
    if ((st.st_mode & 0222) == 0) RunErrorOn(kAccessDenied, t.path, "read-only file", where);
  } else {
    struct stat dst;
    if (HostStat(dir, &dst) != 0 || !S_ISDIR(dst.st_mode))
      RunErrorOn(kPathNotFound, t.path, "No such directory", where);
  }
  uid_t euid = HostEuid();
  bool root = euid == 0;
  bool dir_writable = HostAccess(dir, W_OK | X_OK) == 0;
  int dir_errno = errno;
  if (!t.exists && !dir_writable) RunErrorForErrno(dir_errno, t.path, where);
  // A hard-linked file is written in place so that every link sees it. Not
  // "!= 1": a file another run is renaming over at this moment shows 0.
  t.in_place = !dir_writable || FreeTempSlot() < 0 ||
               (t.exists && (st.st_nlink > 1 || (!root && st.st_uid != euid)));
  if (t.exists) {
    t.mode = st.st_mode & 07777;
    t.keep_owner = root;
    t.uid = st.st_uid;
    t.gid = st.st_gid;
  } else {
    t.mode = 0666 & ~HostUmask();
  }
  return t;
}

}  // namespace

void Replacement::Begin(const std::string& dos_name, bool must_exist, Where where) {
  Abandon();
  target_ = CheckTarget(dos_name, must_exist, where);
  active_ = true;
  try {
    if (!target_.in_place && (!CreateTemporary(where) || !GroupKept(where))) {
      Abandon();
      active_ = true;
      target_.in_place = true;
    }
    if (target_.in_place && target_.exists) CheckOpensForWriting(target_.path, where);
  } catch (...) {
    Abandon();
    throw;
  }
}

// A new temporary file beside the target, registered for removal. False
// when the name would not fit the registry.
bool Replacement::CreateTemporary(Where where) {
  std::string dir = DirectoryOf(target_.path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TempNameIn(dir);
    if (temp.size() >= kTempPathMax) return false;
    int fd = HostOpen(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      RunErrorForErrno(errno, target_.path, where);
    }
    AddSignalCleanup(RemoveTemporaryFilesFromSignal);
    int slot = FreeTempSlot();
    std::memcpy(g_temp_slots[slot].path, temp.c_str(), temp.size() + 1);
    g_temp_slots[slot].used = 1;
    g_temp_owner[slot] = this;
    slot_ = slot;
    fd_ = fd;
    temp_path_ = temp;
    return true;
  }
  RunErrorForErrno(EEXIST, target_.path, where);
}

// A non-root owner keeps the file's group only if it may give it to the new
// file; otherwise the file is written in place.
bool Replacement::GroupKept(Where where) {
  if (HostEuid() == 0 || !target_.exists) return true;
  struct stat st;
  if (HostFstat(fd_, &st) != 0) AbandonFor(errno, where);
  if (st.st_gid == target_.gid) return true;
  if (HostFchown(fd_, static_cast<uid_t>(-1), target_.gid) == 0) return true;
  if (errno != EPERM) AbandonFor(errno, where);
  return false;
}

void Replacement::Write(std::string_view bytes, Where where) {
  if (target_.in_place) {
    pending_.append(bytes);
    return;
  }
  if (pending_.size() + bytes.size() > kBufferSize) Flush(where);
  if (bytes.size() >= kBufferSize) {
    int err = WriteAll(fd_, bytes);
    if (err) AbandonFor(err, where);
  } else {
    pending_.append(bytes);
  }
}

void Replacement::Flush(Where where) {
  if (pending_.empty()) return;
  int err = WriteAll(fd_, pending_);
  if (err) AbandonFor(err, where);
  pending_.clear();
}

void Replacement::Commit(Where where) {
  if (target_.in_place) {
    CommitInPlace(where);
  } else {
    CommitTemporary(where);
  }
  Abandon();
}

void Replacement::CommitTemporary(Where where) {
  Flush(where);
  if (HostFchmod(fd_, target_.mode) != 0) AbandonFor(errno, where);
  if (target_.keep_owner && HostFchown(fd_, target_.uid, target_.gid) != 0)
    AbandonFor(errno, where);
  if (SyncFailed(fd_)) AbandonFor(errno, where);
  int fd = fd_;
  fd_ = -1;
  if (HostClose(fd) != 0) AbandonFor(errno, where);
  if (HostRename(temp_path_, target_.path) != 0) AbandonFor(errno, where);
  temp_path_.clear();
}

void Replacement::CommitInPlace(Where where) {
  // A new file is written in place only when no temporary file could be
  // had; it is created now, not before.
  fd_ = HostOpen(target_.path, O_WRONLY | O_TRUNC | O_CREAT, 0666);
  if (fd_ < 0) AbandonFor(errno, where);
  int err = WriteAll(fd_, pending_);
  if (err) AbandonFor(err, where);
  if (SyncFailed(fd_)) AbandonFor(errno, where);
  int fd = fd_;
  fd_ = -1;
  if (HostClose(fd) != 0) AbandonFor(errno, where);
}

void Replacement::Abandon() {
  if (fd_ >= 0) HostClose(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) HostUnlink(temp_path_.c_str());
  temp_path_.clear();
  if (slot_ >= 0) {
    g_temp_slots[slot_].used = 0;
    g_temp_owner[slot_] = nullptr;
    slot_ = -1;
  }
  pending_.clear();
  pending_.shrink_to_fit();
  active_ = false;
}

void Replacement::AbandonFor(int err, Where where) {
  Abandon();
  RunErrorForErrno(err, target_.path, where);
}

void RemoveTemporaryFiles() {
  for (int i = 0; i < kTempSlots; ++i)
    if (g_temp_slots[i].used) g_temp_owner[i]->Abandon();
}

void RemoveTemporaryFilesFromSignal() {
  for (const TempSlot& slot : g_temp_slots)
    if (slot.used) HostUnlink(slot.path);
}
