// Folder rights on Windows from their SDDL: whose a folder is, and whether
// anyone else may plant a file in it.
#include "base/windows_rights.h"

#include <gtest/gtest.h>

namespace {

// Runs JudgeFolder over a table of descriptors, all judged for the one user below. The first row's
// descriptor comes from OwnerOnlySddl, so what one function writes must satisfy the other. The
// rest are written out by hand and differ in owner, rights, flags or shape. Nothing here touches a
// real folder.
constexpr char kUser[] = "S-1-5-21-1-2-3-1001";

// The rights rows turn on which mask bits count as changing the folder. FW is 0x120116, which
// holds 0x2 and 0x4, so BU with it gives kOthersWrite; FR (0x120089), FX (0x1200A0) and 0x1200a9
// hold none of those bits and stay kTrusted. Unreadable rights and an unclosed entry must fall on
// the distrusting side.
TEST(WindowsRightsTest, FoldersJudgedByOwnerAndEntries) {
  struct {
    const char* what;
    // Owned text, since most rows are joined with kUser at run time.
    std::string sddl;
    FolderTrust trust;
  } cases[] = {
      {"made for the user alone", OwnerOnlySddl(kUser), FolderTrust::kTrusted},
      {"as Wine shows its folders: the user, SYSTEM, everyone reading",
       std::string("O:") + kUser + "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + kUser + ")(A;OICI;0x1200a9;;;WD)",
       FolderTrust::kTrusted},
      {"a user's profile folder: Administrators too, inherited",
       std::string("O:") + kUser + "G:S-1-5-21-1-2-3-513D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FA;;;" +
           kUser + ")",
       FolderTrust::kTrusted},
      {"owned by Administrators", std::string("O:BAD:P(A;OICI;FA;;;") + kUser + ")", FolderTrust::kTrusted},
      {"another user's", "O:S-1-5-21-1-2-3-1002D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1002)",
       FolderTrust::kOtherOwner},
      {"everyone may add files", std::string("O:") + kUser + "D:P(A;;0x2;;;WD)", FolderTrust::kOthersWrite},
      {"users may write, by letters", std::string("O:") + kUser + "D:(A;OICI;FW;;;BU)", FolderTrust::kOthersWrite},
      {"another user may rewrite the ACL", std::string("O:") + kUser + "D:(A;;WD;;;S-1-5-21-1-2-3-1002)",
       FolderTrust::kOthersWrite},
      {"authenticated users, full control", std::string("O:") + kUser + "D:(A;OICI;GA;;;AU)",
       FolderTrust::kOthersWrite},
      {"others may only read", std::string("O:") + kUser + "D:(A;OICI;FR;;;BU)(A;;FX;;;WD)",
       FolderTrust::kTrusted},
      {"an entry for the children only", std::string("O:") + kUser + "D:(A;OICIIO;FA;;;BU)",
       FolderTrust::kTrusted},
      {"a denial takes nothing away from the rule", std::string("O:") + kUser + "D:(D;;FA;;;WD)",
       FolderTrust::kTrusted},
      {"no ACL at all: everyone", std::string("O:") + kUser, FolderTrust::kOthersWrite},
      {"an ACL that grants nothing", std::string("O:") + kUser + "D:P", FolderTrust::kTrusted},
      {"no access control", std::string("O:") + kUser + "D:NO_ACCESS_CONTROL", FolderTrust::kOthersWrite},
      {"rights it cannot read", std::string("O:") + kUser + "D:(A;;QQ;;;BU)", FolderTrust::kOthersWrite},
      {"an entry cut short", std::string("O:") + kUser + "D:(A;;FA;;", FolderTrust::kOthersWrite},
  };
  // EXPECT rather than ASSERT, so one wrong row doesn't hide the rows after it.
  for (const auto& c : cases) EXPECT_EQ(JudgeFolder(c.sddl, kUser), c.trust) << c.what << ": " << c.sddl;
}

}  // namespace
