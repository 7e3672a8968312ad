// The walk of host paths on a real file system: links with absolute and
// relative targets, ".." inside a target, chains up to the kernel's limit,
// dangling links, case matching, and the rule for links in sticky
// world-writable folders, with links owned by another user (as root).
#include "files/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "testing/support.h"

namespace {

constexpr uid_t kNobody = 65534;

void Link(const std::string& target, const std::string& link, uid_t owner = 0) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
  if (owner) {
    ASSERT_EQ(lchown(link.c_str(), owner, owner), 0) << link;
  }
}

void Folder(const std::string& path, mode_t mode, uid_t owner = 0) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);  // past the umask
  ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
}

// What a walk found, in one line: the error, or where it ended.
std::string Outcome(const std::string& path, WalkRules rules = {}) {
  WalkedPath w = WalkPath(path, rules);
  if (w.refused) return "refused " + w.refused_link;
  if (w.err) return std::string("error ") + std::strerror(w.err) + (w.folder_missing ? " (folder)" : "");
  return (w.exists ? "found " : "missing ") + w.target;
}

TEST(WalkTest, LinksAreFollowedOneComponentAtATime) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(mkdir("sub/deep", 0755), 0);
  WriteFileBytes("sub/deep/F.ASC", "f");
  WriteFileBytes("sub/X.ASC", "x");
  WriteFileBytes("file", "");
  Link("sub/deep/F.ASC", "rel");
  Link(dir / "sub/deep/F.ASC", "abs");
  Link("sub/deep", "dl");
  Link("../X.ASC", "sub/deep/up");
  Link("dl/up", "via");
  Link("rel", "chain2");
  Link("chain2", "chain3");
  Link("sub/deep/NEW.ASC", "dangling");
  Link("sub/NOWHERE/NEW.ASC", "nowhere");
  Link("/", "root");
  Link("SUB/deep/F.ASC", "wrongcase");
  Link("loop2", "loop1");
  Link("loop1", "loop2");

  struct Case {
    std::string path;
    std::string outcome;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"rel", "found ./sub/deep/F.ASC"},
           {"abs", "found " + dir / "sub/deep/F.ASC"},
           {"dl/F.ASC", "found ./sub/deep/F.ASC"},
           {"dl/../X.ASC", "found ./sub/deep/../X.ASC"},  // the link's folder, not the text's
           {"via", "found ./sub/deep/../X.ASC"},
           {"chain3", "found ./sub/deep/F.ASC"},
           {"dangling", "missing ./sub/deep/NEW.ASC"},
           {"nowhere", "error No such file or directory (folder)"},
           {"root", "found /"},
           {"wrongcase", "error No such file or directory (folder)"},  // a link spells exactly
           {"SUB/DEEP/f.asc", "found sub/deep/F.ASC"},
           {"sub/deep/", "found sub/deep"},
           {"file/x", "error Not a directory"},
           {"loop1", "error Too many levels of symbolic links"},
           {"", "error No such file or directory"},
       }) {
    EXPECT_EQ(Outcome(c.path), c.outcome) << c.path;
  }
  EXPECT_EQ(Outcome("SUB/DEEP/f.asc", WalkRules{.match_case = false}),
            "error No such file or directory (folder)");
}

TEST(WalkTest, AChainOfFortyLinksIsFollowedAndOneMoreIsALoop) {
  ScratchDir dir;
  WriteFileBytes("END", "");
  std::string last = "END";
  for (int i = 1; i <= kMaxLinks + 1; ++i) {
    std::string link = "L" + std::to_string(i);
    Link(last, link);
    last = link;
  }
  EXPECT_EQ(Outcome("L" + std::to_string(kMaxLinks)), "found ./END");
  EXPECT_EQ(Outcome("L" + std::to_string(kMaxLinks + 1)), "error Too many levels of symbolic links");
}

// The rule is the kernel's, applied whatever fs.protected_symlinks says.
TEST(WalkTest, AnotherUsersLinkInAStickyWorldWritableFolderIsRefused) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to own links as another user";
  ScratchDir dir;
  WriteFileBytes("secret", "root's");
  Folder("sticky", 01777);
  Folder("sticky_of_nobody", 01777, kNobody);
  Folder("open", 0777);
  Folder("sticky_closed", 01775);
  Folder("plain", 0755);
  for (const char* folder : {"sticky", "sticky_of_nobody", "open", "sticky_closed", "plain"}) {
    Link("../secret", std::string(folder) + "/theirs", kNobody);
    Link("../missing", std::string(folder) + "/theirs_missing", kNobody);
    Link("../plain", std::string(folder) + "/theirs_folder", kNobody);
    Link("../secret", std::string(folder) + "/ours");
  }
  WriteFileBytes("plain/inside", "");
  // A link that another allowed link leads to is judged in its own folder.
  Link("../sticky/theirs", "plain/to_theirs");

  struct Case {
    std::string path;
    std::string outcome;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"sticky/theirs", "refused sticky/theirs"},
           {"sticky/theirs_missing", "refused sticky/theirs_missing"},
           {"sticky/theirs_folder/inside", "refused sticky/theirs_folder"},
           {"plain/to_theirs", "refused plain/../sticky/theirs"},
           {"sticky/ours", "found sticky/../secret"},
           {"sticky_of_nobody/theirs", "found sticky_of_nobody/../secret"},
           {"open/theirs", "found open/../secret"},
           {"sticky_closed/theirs", "found sticky_closed/../secret"},
           {"plain/theirs", "found plain/../secret"},
           {"plain/theirs_missing", "missing plain/../missing"},
       }) {
    EXPECT_EQ(Outcome(c.path), c.outcome) << c.path;
    // Names only: the walk stops matching there and never fails.
    EXPECT_EQ(WalkPath(c.path, WalkRules{.lenient = true}).text, c.path);
  }
}

}  // namespace
