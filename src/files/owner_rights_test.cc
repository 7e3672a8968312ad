// The old owner's rights to a new file of ours, as the kernel would judge
// them: the mode alone, or the access ACL with its mask.
#include "files/owner_rights.h"

#include <gtest/gtest.h>

namespace {

constexpr uid_t kOwner = 1000;
constexpr gid_t kFileGroup = 50, kOtherGroup = 60, kForeignGroup = 70;
constexpr uint16_t kUserObj = 1, kUser = 2, kGroupObj = 4, kGroup = 8, kMask = 16, kOther = 32;

// The ACL's extended attribute, as the kernel stores it.
std::string AclBytes(const std::vector<AclEntry>& entries) {
  std::string bytes("\x02\x00\x00\x00", 4);
  for (const AclEntry& e : entries) {
    const uint32_t fields[] = {e.tag, e.rights};
    for (uint32_t field : fields)
      for (int i = 0; i < 2; ++i) bytes += static_cast<char>((field >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((e.id >> (8 * i)) & 0xFF);
  }
  return bytes;
}

TEST(OwnerRightsTest, TheOldOwnerKeepsItsRightsOnlyThroughItsGroupsTheAclOrOthers) {
  struct Case {
    const char* what;
    mode_t mode;
    std::vector<gid_t> groups;  // the owner's
    std::vector<AclEntry> acl;  // none: the mode alone
    unsigned lost;
  };
  const std::vector<gid_t> in_group = {kOwner, kFileGroup}, outside = {kOwner};
  const Case cases[] = {
      {"664, in the file's group", 0664, in_group, {}, 0},
      {"644, in the file's group", 0644, in_group, {}, kWrite},
      {"666, outside the group", 0666, outside, {}, 0},
      {"660, outside the group", 0660, outside, {}, kRead | kWrite},
      {"606, in the group, which has nothing", 0606, in_group, {}, kRead | kWrite},
      {"464: only reading to keep", 0464, in_group, {}, 0},
      {"064: nothing to keep", 0064, outside, {}, 0},
      {"a named entry within the mask", 0660, outside,
       {{kUserObj, 6, 0}, {kUser, 6, kOwner}, {kGroupObj, 0, 0}, {kMask, 6, 0}, {kOther, 0, 0}}, 0},
      {"a named entry cut by the mask", 0640, outside,
       {{kUserObj, 6, 0}, {kUser, 6, kOwner}, {kGroupObj, 4, 0}, {kMask, 4, 0}, {kOther, 0, 0}}, kWrite},
      {"a named group of the owner's", 0660, {kOwner, kOtherGroup},
       {{kUserObj, 6, 0}, {kGroupObj, 0, 0}, {kGroup, 6, kOtherGroup}, {kMask, 6, 0}, {kOther, 0, 0}}, 0},
      {"a named group not the owner's", 0666, outside,
       {{kUserObj, 6, 0}, {kGroupObj, 0, 0}, {kGroup, 6, kForeignGroup}, {kMask, 6, 0}, {kOther, 6, 0}}, 0},
      {"its groups named, none granting: others are not asked", 0660, {kOwner, kFileGroup},
       {{kUserObj, 6, 0}, {kGroupObj, 4, 0}, {kMask, 6, 0}, {kOther, 6, 0}}, kWrite},
      {"reading and writing only through two entries", 0660, {kOwner, kFileGroup, kOtherGroup},
       {{kUserObj, 6, 0}, {kGroupObj, 4, 0}, {kGroup, 2, kOtherGroup}, {kMask, 6, 0}, {kOther, 0, 0}},
       kRead | kWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<AclEntry> acl;
    if (!c.acl.empty()) {
      ASSERT_TRUE(ParseAcl(AclBytes(c.acl), &acl));
    }
    EXPECT_EQ(RightsLost(kOwner, c.groups, c.mode, kFileGroup, acl), c.lost);
  }
  std::vector<AclEntry> acl;
  EXPECT_FALSE(ParseAcl("\x02\x00\x00", &acl));
  EXPECT_FALSE(ParseAcl(std::string("\x01\x00\x00\x00", 4), &acl));
  EXPECT_EQ(LostRightsReason("bbs", kWrite), "owned by bbs, whose write right would be lost");
  EXPECT_EQ(LostRightsReason("bbs", kRead | kWrite), "owned by bbs, whose read and write rights would be lost");
}

}  // namespace
