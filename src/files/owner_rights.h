// Whether a file of another user may be replaced by a new file of ours:
// the new file keeps the group, the permission bits and the access ACL, so
// the old owner's rights then come from its named ACL entry, its groups or
// the bits for others. The change takes no right from anyone when the old
// owner keeps, so, every read and write right its owner bits gave it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"

// The POSIX rights as mode bits: 4 read, 2 write, 1 execute.
constexpr unsigned kRead = 4, kWrite = 2;

// One entry of an access ACL (system.posix_acl_access).
struct AclEntry {
  uint16_t tag = 0;  // ACL_USER_OBJ 1, ACL_USER 2, ACL_GROUP_OBJ 4, ACL_GROUP 8, ACL_MASK 16, ACL_OTHER 32
  uint16_t rights = 0;
  uint32_t id = 0;
};

// The entries of an ACL's extended attribute; false for bytes that are
// not one.
bool ParseAcl(std::string_view value, std::vector<AclEntry>* entries);

// The rights that `user`, in the groups `groups`, has to a file of mode
// `mode` and group `gid` that it does not own, with the access ACL `acl`
// (none: the mode alone), as the kernel judges them.
unsigned RightsOfAnother(UserId user, const std::vector<GroupId>& groups, FileMode mode, GroupId gid,
                         const std::vector<AclEntry>& acl);

// The read and write rights of the owner bits of `mode` that `owner`
// would lose by the change; 0 when it loses none.
unsigned RightsLost(UserId owner, const std::vector<GroupId>& groups, FileMode mode, GroupId gid,
                    const std::vector<AclEntry>& acl);

// "owned by bbs, whose write right would be lost", and the like.
std::string LostRightsReason(const std::string& owner, unsigned lost);
