// Hidden names: made and read back, the exact pattern, and the sweep that
// removes only the leftovers of dead processes of this user on this
// machine, beside a target.
#include "files/hidden_names.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "base/host.h"
#include "files/unnamed.h"
#include "files/files.h"
#include "testing/host_fault.h"
#include "testing/support.h"

namespace {

std::string Host() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The id of a process that has ended and been reaped.
pid_t DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

std::string Name(const std::string& host, pid_t pid, const std::string& unique = "abcd1234") {
  return ".rororido-" + host + "-" + std::to_string(pid) + "-" + unique + ".tmp";
}

TEST(HiddenNamesTest, ANewNameTellsThisMachineAndProcess) {
  std::string a = NewHiddenName(), b = NewHiddenName();
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    HiddenNameOwner owner;
    ASSERT_TRUE(ParseHiddenName(name, &owner)) << name;
    EXPECT_EQ(owner.host, Host());
    EXPECT_EQ(owner.pid, getpid());
    EXPECT_EQ(name.rfind(kTemporaryPrefix, 0), 0u);
  }
}

TEST(HiddenNamesTest, OnlyTheExactPatternIsOne) {
  struct Case {
    std::string name;
    bool matches;
    std::string host;
    pid_t pid;
  };
  for (const Case& c : std::initializer_list<Case>{
           {".rororido-bbs-17-abcd1234.tmp", true, "bbs", 17},
           {".rororido-bbs.example.org-2147483647-0000zzzz.tmp", true, "bbs.example.org", 2147483647},
           {".rororido-my-host-17-abcd1234.tmp", true, "my-host", 17},
           {".rororido-abcd1234.tmp", false, "", 0},           // the older pattern
           {".rororido-bbs-17-abcd1234.tmp.x", false, "", 0},
           {".rororido-bbs-17-ABCD1234.tmp", false, "", 0},
           {".rororido-bbs-17-abcd123.tmp", false, "", 0},
           {".rororido-bbs-017-abcd1234.tmp", false, "", 0},
           {".rororido-bbs-0-abcd1234.tmp", false, "", 0},
           {".rororido-bbs-2147483648-abcd1234.tmp", false, "", 0},
           {".rororido-bbs--abcd1234.tmp", false, "", 0},
           {".rororido--17-abcd1234.tmp", false, "", 0},
           {".rororido-b/s-17-abcd1234.tmp", false, "", 0},
           {"rororido-bbs-17-abcd1234.tmp", false, "", 0},
           {".rororido-bbs-17abcd1234.tmp", false, "", 0},
       }) {
    HiddenNameOwner owner;
    EXPECT_EQ(ParseHiddenName(c.name, &owner), c.matches) << c.name;
    if (c.matches) {
      EXPECT_EQ(owner.host, c.host) << c.name;
      EXPECT_EQ(owner.pid, c.pid) << c.name;
    }
  }
}

// The leftovers planted in a folder, and which of them a sweep removes.
struct Planted {
  const char* what;
  std::string name;
  enum { kFile, kLink, kFolder } kind = kFile;
  uid_t owner = 0;  // as root: another user's file
  bool removed;      // by a sweep that may remove it
  bool young = false;   // made just now; the others a few minutes ago
  bool locked = false;  // its lock held, as a live owner in another PID namespace holds it
};

std::vector<Planted> PlantedLeftovers() {
  const std::string host = Host();
  const pid_t dead = DeadPid();
  std::vector<Planted> planted = {
      {"ours, of a dead process", Name(host, dead), Planted::kFile, 0, true},
      {"another of a dead process", Name(host, dead, "zz99yy88"), Planted::kFile, 0, true},
      {"of this process", Name(host, getpid()), Planted::kFile, 0, false},
      {"of a live process", Name(host, getppid()), Planted::kFile, 0, false},
      {"of another machine", Name("elsewhere", dead), Planted::kFile, 0, false},
      {"the older pattern", ".rororido-abcd1234.tmp", Planted::kFile, 0, false},
      {"more after the pattern", Name(host, dead) + ".keep", Planted::kFile, 0, false},
      {"a link", Name(host, dead, "link0000"), Planted::kLink, 0, false},
      {"a folder", Name(host, dead, "fold0000"), Planted::kFolder, 0, false},
      {"young, of a dead process", Name(host, dead, "young000"), Planted::kFile, 0, true, true},
      {"locked, of a process not seen here", Name(host, dead, "lock0000"), Planted::kFile, 0,
       false, false, true},
  };
  if (getuid() == 0) planted.push_back({"another user's", Name(host, dead, "them0000"),
                                        Planted::kFile, 65534, false});
  return planted;
}

// Plants them; the locks are held while `locks` is open.
void Plant(const std::string& folder, const std::vector<Planted>& planted,
           std::vector<OwnedFd>* locks) {
  for (const Planted& p : planted) {
    std::string path = folder + "/" + p.name;
    int made = 0;
    if (p.kind == Planted::kFile) WriteFileBytes(path, "left");
    if (p.kind == Planted::kLink) made = symlink("/etc/passwd", path.c_str());
    if (p.kind == Planted::kFolder) made = mkdir(path.c_str(), 0755);
    if (!p.young) {
      const timespec old[2] = {{time(nullptr) - 300, 0}, {time(nullptr) - 300, 0}};
      made |= utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW);
    }
    if (p.owner) made |= lchown(path.c_str(), p.owner, p.owner);
    if (p.locked) {
      locks->emplace_back(open(path.c_str(), O_RDONLY));
      made |= flock(locks->back().fd, LOCK_SH);
    }
    ASSERT_EQ(made, 0) << p.what;
  }
}

void ExpectSwept(const std::string& folder, const std::vector<Planted>& planted, Sweep sweep) {
  for (const Planted& p : planted) {
    struct stat st;
    bool removed = p.removed && !(p.young && sweep == Sweep::kSpareYoung);
    EXPECT_EQ(lstat((folder + "/" + p.name).c_str(), &st) != 0, removed) << p.what;
  }
}

TEST(HiddenNamesTest, ASweepRemovesOnlyUnlockedLeftoversOfDeadProcessesOfOurs) {
  for (Sweep sweep : {Sweep::kAll, Sweep::kSpareYoung}) {
    ScratchDir dir;
    const std::vector<Planted> planted = PlantedLeftovers();
    std::vector<OwnedFd> locks;
    Plant(".", planted, &locks);
    SweepLeftovers(AT_FDCWD, sweep);
    ExpectSwept(".", planted, sweep);
  }
}

// A hidden file made under its name holds its lock from the start, and an
// unnamed one from before it has a name.
TEST(HiddenNamesTest, HiddenFilesAreLockedWhileOpen) {
  ScratchDir dir;
  std::string name;
  OwnedFd hidden(CreateHidden(AT_FDCWD, O_WRONLY, &name));
  ASSERT_GE(hidden.fd, 0);
  OwnedFd other(open(name.c_str(), O_RDONLY));
  EXPECT_NE(flock(other.fd, LOCK_EX | LOCK_NB), 0);
  int err = 0;
  OwnedFd unnamed(OpenUnnamedIn(AT_FDCWD, O_WRONLY, &err));
  if (unnamed.fd < 0) GTEST_SKIP() << "no unnamed files here";
  const std::string proc = "/proc/self/fd/" + std::to_string(unnamed.fd);
  ASSERT_EQ(linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, "named", AT_SYMLINK_FOLLOW), 0);
  OwnedFd named(open("named", O_RDONLY));
  EXPECT_NE(flock(named.fd, LOCK_EX | LOCK_NB), 0);
}

// Beside a target the replacement sweeps, unnamed or hidden alike, and so
// does a rewrite in place where it has to use a hidden name for the
// content it gathers in its recovery file.
TEST(HiddenNamesTest, ReplacementsSweepWhereTheyPutHiddenNames) {
  struct Case {
    const char* what;
    bool hard_linked;  // in place: gathered in the recovery file beside it
    bool unnamed;      // the seam fails O_TMPFILE otherwise
  };
  for (const Case& c : {Case{"beside, unnamed", false, true}, Case{"beside, hidden", false, false},
                        Case{"in place, hidden", true, false}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(mkdir("MISC", 0755), 0);
    WriteFileBytes("MISC/LOGON1.ASC", "old");
    if (c.hard_linked) {
      ASSERT_EQ(link("MISC/LOGON1.ASC", "MISC/LINK.ASC"), 0);
    }
    const std::vector<Planted> planted = PlantedLeftovers();
    std::vector<OwnedFd> locks;
    Plant("MISC", planted, &locks);
    {
      HostFault fault;
      // The open of an unnamed file: beside the target the first; in place
      // the second, after the check that the target opens for writing.
      if (!c.unnamed) fault.FailNth(HostCall::kOpen, c.hard_linked ? 2 : 1, EOPNOTSUPP);
      TextFile f;
      f.Assign("MISC\\LOGON1.ASC");
      f.Create();
      f.WriteLine("new");
      f.Commit();
      EXPECT_EQ(fault.Fired(), !c.unnamed);
    }
    EXPECT_EQ(ReadFileBytes("MISC/LOGON1.ASC"), "new\r\n");
    ExpectSwept("MISC", planted, c.unnamed ? Sweep::kAll : Sweep::kSpareYoung);
  }
}

}  // namespace
