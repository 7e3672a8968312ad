// Hidden names made and read back, and the sweep of leftovers.
#include "files/hidden_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "base/host.h"
#include "files/lock.h"

namespace {

constexpr int kNameAttempts = 100;
constexpr size_t kUniqueLength = 8;
constexpr size_t kHostLengthMax = 64;
constexpr char kUniqueChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";

bool HostChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

bool UniqueChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The machine's name as it goes into a hidden name; empty when unknown.
std::string HostTag() {
  std::string host = HostName().substr(0, kHostLengthMax);
  for (char& c : host)
    if (!HostChar(c)) c = '_';
  return host;
}

}  // namespace

std::string NewHiddenName() {
  static uint64_t counter = 0;
  std::string host = HostTag();
  if (host.empty()) host = "unknown";
  timespec now = HostNow();
  uint64_t x = (static_cast<uint64_t>(HostPid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
               (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
  std::string name = std::string(kTemporaryPrefix) + host + "-" + std::to_string(HostPid()) + "-";
  for (size_t i = 0; i < kUniqueLength; ++i) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 29;
    name += kUniqueChars[x % 36];
  }
  return name + std::string(kTemporarySuffix);
}

int CreateHidden(int dir, int access, std::string* name) {
  for (int attempt = 0;; ++attempt) {
    *name = NewHiddenName();
    int fd = HostOpenAt(dir, *name, access | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0 && HostFlock(fd, LOCK_EX | LOCK_NB) != 0 && !LocksUnsupported(errno)) {
      int err = errno;
      HostClose(fd);
      HostUnlinkAt(dir, name->c_str());
      errno = err;
      return -1;
    }
    // Without locks the file is never swept.
    if (fd >= 0 || errno != EEXIST || attempt == kNameAttempts) return fd;
  }
}

bool ParseHiddenName(std::string_view name, HiddenNameOwner* owner) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  name.remove_suffix(kTemporarySuffix.size());
  if (name.size() < kUniqueLength + 1) return false;
  for (char c : name.substr(name.size() - kUniqueLength))
    if (!UniqueChar(c)) return false;
  name.remove_suffix(kUniqueLength);
  if (name.back() != '-') return false;
  name.remove_suffix(1);
  size_t dash = name.rfind('-');
  if (dash == std::string_view::npos || dash == 0 || dash > kHostLengthMax) return false;
  std::string_view host = name.substr(0, dash), pid = name.substr(dash + 1);
  for (char c : host)
    if (!HostChar(c)) return false;
  if (pid.empty() || pid.size() > 10 || pid[0] == '0') return false;
  int64_t value = 0;
  for (char c : pid) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return false;
  owner->host = std::string(host);
  owner->pid = static_cast<pid_t>(value);
  return true;
}

std::vector<std::string> LeftoverNames(int dir) {
  std::vector<std::string> gone;
  const std::string host = HostTag();
  if (host.empty()) return gone;
  // A live process of this name on this machine is a first filter only.
  ForEachEntry(dir, [&](std::string_view name) {
    HiddenNameOwner owner;
    if (ParseHiddenName(name, &owner) && owner.host == host && owner.pid != HostPid() &&
        HostProcessGone(owner.pid))
      gone.emplace_back(name);
  });
  return gone;
}

namespace {

// True when the file `name` in `dir` is a leftover that may go: ours, old
// enough where young ones are spared, and not locked by a live owner. The
// lock is held by `held` until the removal.
bool MayRemove(int dir, const std::string& name, Sweep sweep, OwnedFd* held) {
  held->Reset(HostOpenAt(dir, name, O_RDONLY | O_NOFOLLOW));
  FileInfo st;
  if (held->fd < 0 || HostFstat(held->fd, &st) != 0) return false;
  // Only a file of ours: in a shared folder a name proves nothing.
  if (!S_ISREG(st.st_mode) || st.st_uid != HostEuid()) return false;
  if (sweep == Sweep::kSpareYoung && HostNow().tv_sec - st.st_mtime < kYoungSeconds) return false;
  if (HostFlock(held->fd, LOCK_EX | LOCK_NB) != 0) return false;
  // Still the file that was locked: not renamed away meanwhile.
  FileInfo now;
  return HostStatAt(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFileInfo(now, st);
}

}  // namespace

void SweepLeftovers(int dir, Sweep sweep) {
  for (const std::string& name : LeftoverNames(dir)) {
    OwnedFd held;
    if (MayRemove(dir, name, sweep, &held)) HostUnlinkAt(dir, name.c_str());
  }
}
