// What a replacement writes, file system by file system, against what
// statvfs and the quotas leave.
#include "files/room.h"

#include <fcntl.h>

#include <algorithm>
#include <map>

#include "base/host.h"
#include "files/content.h"
#include "files/recovery.h"

namespace {

std::string FolderOfHostPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int64_t Blocks(int64_t bytes, int64_t block) { return (std::max<int64_t>(bytes, 0) + block - 1) / block; }

struct FileSystem {
  std::string folder;
  int64_t block = 0;  // f_frsize
  int64_t room = 0;
  std::string limit;
  int64_t needed = 0;
  std::vector<std::string> what;
};

// What the quota of `type` for `id` leaves, where one is set: the hard
// limit, which a write cannot pass, less what is used.
void ApplyQuota(int fd, int type, unsigned id, const char* whose, FileSystem& fs) {
  struct dqblk q = {};
  if (HostQuota(fd, type, id, &q) != 0 || !(q.dqb_valid & QIF_BLIMITS) || q.dqb_bhardlimit == 0)
    return;
  const int64_t limit = static_cast<int64_t>(q.dqb_bhardlimit) * QIF_DQBLKSIZE;
  const int64_t left = std::max<int64_t>(limit - static_cast<int64_t>(q.dqb_curspace), 0);
  if (left >= fs.room) return;
  fs.room = left;
  fs.limit = std::string("the quota of ") + whose + " " + std::to_string(id);
}

// The file system of the folder, or false where it cannot be looked at.
bool Look(const std::string& folder, FileSystem& fs) {
  OwnedFd dir(HostOpenAt(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY));
  struct statvfs v = {};
  if (dir.fd < 0 || HostStatFileSystem(dir.fd, &v) != 0) return false;
  fs.folder = folder;
  fs.block = std::max<int64_t>(static_cast<int64_t>(v.f_frsize ? v.f_frsize : v.f_bsize), 1);
  fs.room = static_cast<int64_t>(v.f_bavail) * fs.block;
  // Root passes every quota.
  if (HostEuid() != 0) {
    ApplyQuota(dir.fd, USRQUOTA, HostEuid(), "user", fs);
    ApplyQuota(dir.fd, GRPQUOTA, HostEgid(), "group", fs);
  }
  return true;
}

std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

}  // namespace

std::vector<RoomNeed> RoomToReplace(const ReplacementTarget& target, int64_t new_bytes) {
  const std::string folder = FolderOfHostPath(target.path);
  if (!target.in_place) return {{folder, "the new content", new_bytes, 0}};
  FileInfo st = {};
  const int64_t old_bytes = target.exists && HostStat(target.path, &st) == 0 ? st.st_size : 0;
  const RecoveryPlace recovery = RecoveryPlaceFor(folder, target.path, target.recovery_beside);
  const int64_t kept = recovery.keeps_old ? old_bytes : 0;
  return {
      {recovery.folder, "the recovery file", recovery.header_bytes + new_bytes + kept, 0},
      {folder, "what the file grows by", new_bytes, old_bytes},
  };
}

std::optional<RoomShortfall> FindRoomShortfall(const std::vector<RoomNeed>& needs) {
  std::map<uint64_t, FileSystem> systems;
  std::vector<uint64_t> order;
  for (const RoomNeed& need : needs) {
    FileInfo st = {};
    if (HostStat(need.folder, &st) != 0) return std::nullopt;
    auto [it, added] = systems.try_emplace(st.st_dev);
    FileSystem& fs = it->second;
    if (added) {
      if (!Look(need.folder, fs)) return std::nullopt;
      order.push_back(st.st_dev);
    }
    const int64_t blocks = Blocks(need.bytes, fs.block) - Blocks(need.held, fs.block);
    if (blocks <= 0) continue;
    fs.needed += blocks * fs.block;
    fs.what.push_back(need.what);
  }
  for (uint64_t dev : order) {
    const FileSystem& fs = systems[dev];
    if (fs.needed > fs.room)
      return RoomShortfall{fs.folder, Listed(fs.what), fs.what.size(), fs.needed, fs.room, fs.limit};
  }
  return std::nullopt;
}
