// The old owner's rights to a new file of ours, judged as the kernel
// judges access (fs/posix_acl.c and the mode bits).
#include "files/owner_rights.h"

#include <algorithm>

namespace {

constexpr uint16_t kUser = 2, kGroupObj = 4, kGroup = 8, kMask = 16, kOther = 32;
constexpr uint32_t kAclVersion = 2;

uint32_t Little(std::string_view bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

bool Member(const std::vector<GroupId>& groups, GroupId gid) {
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// Whether the ACL grants all of `want`: a named entry of the user, else
// the first of its groups' entries that grants it, each within the mask;
// the entry for others only where none of its groups is named.
bool AclGrants(UserId user, const std::vector<GroupId>& groups, GroupId gid,
               const std::vector<AclEntry>& acl, unsigned want) {
  unsigned mask = 7;
  for (const AclEntry& e : acl)
    if (e.tag == kMask) mask = e.rights;
  bool in_a_group = false;
  for (const AclEntry& e : acl)
    if (e.tag == kUser && e.id == user) return (e.rights & mask & want) == want;
  for (const AclEntry& e : acl) {
    bool matches = (e.tag == kGroupObj && Member(groups, gid)) || (e.tag == kGroup && Member(groups, e.id));
    if (!matches) continue;
    in_a_group = true;
    if ((e.rights & want) == want) return (e.rights & mask & want) == want;
  }
  if (in_a_group) return false;
  for (const AclEntry& e : acl)
    if (e.tag == kOther) return (e.rights & want) == want;
  return false;
}

bool Grants(UserId user, const std::vector<GroupId>& groups, FileMode mode, GroupId gid,
            const std::vector<AclEntry>& acl, unsigned want) {
  if (!acl.empty()) return AclGrants(user, groups, gid, acl, want);
  unsigned bits = Member(groups, gid) ? (mode >> 3) & 7 : mode & 7;
  return (bits & want) == want;
}

}  // namespace

bool ParseAcl(std::string_view value, std::vector<AclEntry>* entries) {
  entries->clear();
  if (value.size() < 4 || (value.size() - 4) % 8 != 0 || Little(value, 0, 4) != kAclVersion)
    return false;
  for (size_t at = 4; at < value.size(); at += 8)
    entries->push_back({static_cast<uint16_t>(Little(value, at, 2)),
                        static_cast<uint16_t>(Little(value, at + 2, 2)), Little(value, at + 4, 4)});
  return true;
}

unsigned RightsOfAnother(UserId user, const std::vector<GroupId>& groups, FileMode mode, GroupId gid,
                         const std::vector<AclEntry>& acl) {
  unsigned rights = 0;
  for (unsigned right : {kRead, kWrite, 1u})
    if (Grants(user, groups, mode, gid, acl, right)) rights |= right;
  return rights;
}

unsigned RightsLost(UserId owner, const std::vector<GroupId>& groups, FileMode mode, GroupId gid,
                    const std::vector<AclEntry>& acl) {
  const unsigned had = (mode >> 6) & (kRead | kWrite);
  if (had == 0 || Grants(owner, groups, mode, gid, acl, had)) return 0;
  unsigned lost = had & ~RightsOfAnother(owner, groups, mode, gid, acl);
  // Each alone, but not both through one entry: an open for both fails.
  return lost ? lost : had;
}

std::string LostRightsReason(const std::string& owner, unsigned lost) {
  std::string rights = lost == (kRead | kWrite) ? "read and write rights"
                       : lost == kRead          ? "read right"
                                                : "write right";
  return "owned by " + owner + ", whose " + rights + " would be lost";
}
