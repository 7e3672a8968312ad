// The room a replacement needs and the room there is: the files it writes,
// whole blocks, what the file systems and quotas report through the host
// seam, where faked values stand in for a full disk and a spent quota.
#include "files/room.h"

#include <sys/quota.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "base/host.h"
#include "files/content.h"
#include "files/recovery.h"
#include "files/state_folder.h"
#include "testing/support.h"

namespace {

// What the faked calls report.
struct Reported {
  unsigned long blocks_free = 0;
  unsigned long block = 4096;
  uid_t euid = 1000;
  int64_t user_limit_kib = 0;  // 0: no quota for the user
  int64_t user_used = 0;
  int64_t group_limit_kib = 0;
  int64_t group_used = 0;
};
Reported g_reported;

int FakeStatvfs(int, struct statvfs* st) {
  *st = {};
  st->f_bavail = g_reported.blocks_free;
  st->f_frsize = g_reported.block;
  st->f_bsize = g_reported.block;
  return 0;
}

int FakeQuota(int, int cmd, int, void* addr) {
  const bool user = (cmd & SUBCMDMASK) == USRQUOTA;
  const int64_t limit = user ? g_reported.user_limit_kib : g_reported.group_limit_kib;
  if (limit == 0) {
    errno = ESRCH;
    return -1;
  }
  auto* q = static_cast<struct dqblk*>(addr);
  *q = {};
  q->dqb_bhardlimit = static_cast<uint64_t>(limit);
  q->dqb_curspace = static_cast<uint64_t>(user ? g_reported.user_used : g_reported.group_used);
  q->dqb_valid = QIF_BLIMITS | QIF_SPACE;
  return 0;
}

uid_t FakeEuid() { return g_reported.euid; }

class RoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_host;
    g_reported = Reported{};
    g_host.fstatvfs = FakeStatvfs;
    g_host.quotactl_fd = FakeQuota;
    g_host.geteuid = FakeEuid;
  }
  void TearDown() override { g_host = saved_; }

  ScratchDir dir;

 private:
  HostCalls saved_;
};

TEST_F(RoomTest, ReplacedByRenameTheNewContentGoesBesideTheTarget) {
  ReplacementTarget target;
  target.path = dir / "LOGON1.ASC";
  const std::vector<RoomNeed> needs = RoomToReplace(target, 5000);
  ASSERT_EQ(needs.size(), 1u);
  EXPECT_EQ(needs[0].folder, dir.Path());
  EXPECT_EQ(needs[0].bytes, 5000);
  EXPECT_EQ(needs[0].what, "the new content");
}

TEST_F(RoomTest, RewrittenInPlaceTheRecoveryFileAndTheGrowth) {
  WriteFileBytes(dir / "LOGON1.ASC", std::string(3000, 'o'));
  ReplacementTarget target;
  target.path = dir / "LOGON1.ASC";
  target.exists = true;
  target.in_place = true;
  target.recovery_beside = true;
  const RecoveryPlace place = RecoveryPlaceFor(dir.Path(), target.path, true);
  const std::vector<RoomNeed> needs = RoomToReplace(target, 5000);
  ASSERT_EQ(needs.size(), 2u);
  // The content is gathered in the recovery file itself: its header, the
  // new content, and the old where nothing else tells the file apart.
  EXPECT_EQ(needs[0].folder, dir.Path());
  EXPECT_EQ(needs[0].what, "the recovery file");
  EXPECT_EQ(needs[0].bytes, place.header_bytes + 5000 + (place.keeps_old ? 3000 : 0));
  EXPECT_EQ(needs[1].folder, dir.Path());
  EXPECT_EQ(needs[1].bytes, 5000);
  EXPECT_EQ(needs[1].held, 3000);
  // A folder that cannot take it sends it to the state folder.
  target.recovery_beside = false;
  EXPECT_EQ(RoomToReplace(target, 5000)[0].folder, StateFolderPath());
}

TEST_F(RoomTest, EachFileTakesWholeBlocksAgainstTheFreeSpace) {
  struct Case {
    const char* what;
    std::vector<RoomNeed> needs;
    unsigned long blocks_free;
    int64_t needed;  // 0: it fits
    const char* listed;
  };
  const std::string here = dir.Path();
  const Case cases[] = {
      {"one byte takes a block", {{here, "the new content", 1, 0}}, 0, 4096, "the new content"},
      {"a block and a byte take two", {{here, "the new content", 4097, 0}}, 1, 8192, "the new content"},
      {"exactly the room there is", {{here, "the new content", 8192, 0}}, 2, 0, ""},
      {"growth within its last block takes none", {{here, "what the file grows by", 4000, 10}}, 0, 0, ""},
      {"growth into a new block", {{here, "what the file grows by", 4097, 4000}}, 0, 4096,
       "what the file grows by"},
      {"several on one file system", {{here, "the copy", 10, 0}, {here, "the recovery file", 10, 0},
                                      {here, "what the file grows by", 4097, 4096}},
       2, 12288, "the copy, the recovery file and what the file grows by"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_reported.blocks_free = c.blocks_free;
    std::optional<RoomShortfall> shortfall = FindRoomShortfall(c.needs);
    if (c.needed == 0) {
      EXPECT_FALSE(shortfall);
      continue;
    }
    ASSERT_TRUE(shortfall);
    EXPECT_EQ(shortfall->needed, c.needed);
    EXPECT_EQ(shortfall->room, static_cast<int64_t>(c.blocks_free) * 4096);
    EXPECT_EQ(shortfall->what, c.listed);
    EXPECT_EQ(shortfall->folder, here);
    EXPECT_EQ(shortfall->limit, "");
  }
}

TEST_F(RoomTest, AQuotaLeavesLessThanTheFreeSpace) {
  const std::vector<RoomNeed> needs = {{dir.Path(), "the new content", 5000, 0}};
  g_reported.blocks_free = 100;
  struct Case {
    const char* what;
    uid_t euid;
    int64_t user_kib, user_used, group_kib, group_used;
    int64_t room;  // -1: it fits
    const char* limit;
  };
  const Case cases[] = {
      {"no quota", 1000, 0, 0, 0, 0, -1, ""},
      {"the user's", 1000, 8, 6000, 0, 0, 8192 - 6000, "the quota of user 1000"},
      {"the group's, the lesser", 1000, 64, 0, 8, 4000, 8192 - 4000, "the quota of group "},
      {"a user over the limit", 1000, 4, 6000, 0, 0, 0, "the quota of user 1000"},
      {"room within the quota", 1000, 64, 0, 0, 0, -1, ""},
      {"root passes every quota", 0, 4, 6000, 4, 6000, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_reported.euid = c.euid;
    g_reported.user_limit_kib = c.user_kib;
    g_reported.user_used = c.user_used;
    g_reported.group_limit_kib = c.group_kib;
    g_reported.group_used = c.group_used;
    std::optional<RoomShortfall> shortfall = FindRoomShortfall(needs);
    if (c.room < 0) {
      EXPECT_FALSE(shortfall);
      continue;
    }
    ASSERT_TRUE(shortfall);
    EXPECT_EQ(shortfall->room, c.room);
    EXPECT_TRUE(shortfall->limit.starts_with(c.limit)) << shortfall->limit;
  }
}

TEST_F(RoomTest, AFolderThatCannotBeLookedAtLeavesItToTheRun) {
  g_reported.blocks_free = 0;
  EXPECT_FALSE(FindRoomShortfall({{dir / "GONE", "the new content", 1, 0}}));
}

}  // namespace
