// Whole-file replacement on a real file system: begin, write, commit and
// abandon; a fatal signal in the middle of a write, in a child process with
// the program's own signal handling; and every probe of a name, a link, a
// permission or a directory failing in turn.
#include "files/replacement.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "base/host.h"
#include "base/signals.h"
#include "files/files.h"
#include "testing/file_tests.h"
#include "testing/host_fault.h"
#include "testing/support.h"

namespace {

std::vector<std::string> TemporaryFilesIn(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : ListDir(dir))
    if (name.rfind(kTemporaryPrefix, 0) == 0) found.push_back(name);
  return found;
}

int OnBtrfs(int fd, struct statfs* st) {
  int result = RealHostCalls().fstatfs(fd, st);
  st->f_type = 0x9123683E;
  return result;
}

// What the check is told of a target: replaced by rename, or in place and
// why, and on a copy-on-write file system that a full disk can still cut
// an overwrite short.
TEST(ReplacementTest, TheCheckIsToldHowEachTargetIsReplaced) {
  ScratchDir dir;
  WriteFileBytes("OURS.ASC", "x");
  WriteFileBytes("LINKED.ASC", "x");
  ASSERT_EQ(link("LINKED.ASC", "OTHER.ASC"), 0);
  ReplacementTarget t = CheckReplacement("OURS.ASC", Where::current());
  EXPECT_FALSE(t.in_place);
  t = CheckReplacement("NEW.ASC", Where::current());
  EXPECT_FALSE(t.in_place);
  t = CheckReplacement("LINKED.ASC", Where::current());
  EXPECT_TRUE(t.in_place);
  EXPECT_EQ(t.why_in_place, "it has 2 links");
  EXPECT_TRUE(t.recovery_beside);
  EXPECT_EQ(t.copy_on_write, "");
  HostFault fault;
  g_host.fstatfs = OnBtrfs;
  EXPECT_EQ(CheckReplacement("LINKED.ASC", Where::current()).copy_on_write, "btrfs");
  EXPECT_EQ(CheckReplacement("OURS.ASC", Where::current()).copy_on_write, "");
  EXPECT_EQ(ListDir("."), (std::vector<std::string>{"LINKED.ASC", "OTHER.ASC", "OURS.ASC"}));
}

// Enough for several flushes of the write buffer.
std::string Content(char fill) { return std::string(300 * 1024, fill); }

TEST(ReplacementTest, TargetStaysUntilTheCommitAndAnAbandonLeavesIt) {
  // The content has no name until the commit, unless the file system has
  // no unnamed files (the seam says so).
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "hidden");
    ScratchDir dir;
    WriteFileBytes("T.ASC", "old");
    HostFault fault;
    if (!unnamed) fault.FailNth(HostCall::kOpen, 1, EOPNOTSUPP);
    Replacement r;
    r.Begin("t.asc", false, Where::current());
    EXPECT_TRUE(r.Active());
    EXPECT_EQ(r.Target(), "T.ASC");
    r.Write(Content('a'), Where::current());
    EXPECT_EQ(TemporaryFilesIn(".").size(), unnamed ? 0u : 1u);
    r.Abandon();
    EXPECT_FALSE(r.Active());
    EXPECT_EQ(ListDir("."), std::vector<std::string>{"T.ASC"});
    EXPECT_EQ(ReadFileBytes("T.ASC"), "old");

    if (!unnamed) fault.FailNth(HostCall::kOpen, 1, EOPNOTSUPP);
    r.Begin("t.asc", false, Where::current());
    r.Write("new", Where::current());
    EXPECT_EQ(ReadFileBytes("T.ASC"), "old");
    r.Commit(Where::current());
    EXPECT_FALSE(r.Active());
    EXPECT_EQ(ListDir("."), std::vector<std::string>{"T.ASC"});
    EXPECT_EQ(ReadFileBytes("T.ASC"), "new");
  }
}

// Runs fn in a child process that handles signals as the program does
// (and dumps no core); the signal that ended it, 0 when it exited.
int SignalThatEnds(const std::function<void()>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    PrepareProcess();
    RunCommand(fn);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(ReplacementTest, AFatalSignalInTheMiddleLeavesTheOldFilesAndNoTemporaryFile) {
  struct Case {
    HostCall call;
    int n;
    int sig;
    bool a_replaced;  // A's close came before the signal
  };
  for (const Case& c : std::initializer_list<Case>{
           {HostCall::kWrite, 1, SIGSEGV, false},
           {HostCall::kWrite, 4, SIGABRT, false},
           {HostCall::kWrite, 9, SIGBUS, false},
           {HostCall::kFsync, 1, SIGFPE, false},
           {HostCall::kRename, 1, SIGSEGV, false},
           {HostCall::kRename, 2, SIGABRT, true},
       }) {
    SCOPED_TRACE("call " + std::to_string(static_cast<int>(c.call)) + " #" + std::to_string(c.n) +
                 ", signal " + std::to_string(c.sig));
    ScratchDir dir;
    WriteFileBytes("A.ASC", "old a");
    WriteFileBytes("B.ASC", "old b");
    int sig = SignalThatEnds([&] {
      HostFault fault;
      fault.RaiseAtNth(c.call, c.n, c.sig);
      // Two at once, as a bulletin run writes them, a line at a time.
      TextFile a, b;
      a.Assign("A.ASC");
      b.Assign("B.ASC");
      a.Create();
      b.Create();
      const std::string a_text = Content('a'), b_text = Content('b');
      for (size_t at = 0; at < a_text.size(); at += 1024) {
        a.Write(std::string_view(a_text).substr(at, 1024));
        b.Write(std::string_view(b_text).substr(at, 1024));
      }
      a.Commit();
      b.Commit();
    });
    EXPECT_EQ(sig, c.sig);
    EXPECT_EQ(ListDir("."), (std::vector<std::string>{"A.ASC", "B.ASC"}));
    EXPECT_EQ(ReadFileBytes("A.ASC"), c.a_replaced ? Content('a') : "old a");
    EXPECT_EQ(ReadFileBytes("B.ASC"), "old b");
  }
}

// Each probe failing makes the layer take a name as it stands or give up:
// the operation then fails, or ends as it would have, and never replaces a
// link by a file or leaves a temporary file. (The name with another case is
// the append's, which must exist.)
TEST(ReplacementTest, EveryFailingProbeEndsCleanly) {
  const std::string fresh_link = "new link\r\n";
  auto setup = [] {
    ASSERT_EQ(mkdir("real", 0755), 0);
    WriteFileBytes("real/T.ASC", "old link");
    ASSERT_EQ(symlink("real/T.ASC", "LINK.ASC"), 0);
    ASSERT_EQ(mkdir("Sub", 0755), 0);
    WriteFileBytes("Sub/notes.TXT", "old notes\x1A");
  };
  auto operation = [&] {
    TextFile f;
    f.Assign("LINK.ASC");
    f.Create();
    f.Write(fresh_link);
    f.Commit();
    f.Assign("SUB\\NOTES.txt");
    f.Append();
    f.WriteLine("N");
    f.Commit();
  };
  const std::string fresh_notes = "old notesN\r\n";
  const HostCall probes[] = {HostCall::kStat,    HostCall::kLstat,   HostCall::kReadlink,
                             HostCall::kAccess,  HostCall::kOpendir, HostCall::kReaddir,
                             HostCall::kClosedir, HostCall::kClock};
  int counts[std::size(probes)] = {};
  {
    ScratchDir dir;
    setup();
    HostFault fault;
    Ending clean = RunCommand(operation);
    ASSERT_EQ(clean.kind, Ending::kReturned) << clean.detail;
    for (size_t p = 0; p < std::size(probes); ++p) {
      counts[p] = fault.Count(probes[p]);
      EXPECT_GT(counts[p], 0) << "probe " << static_cast<int>(probes[p]) << " not made";
    }
  }
  for (size_t p = 0; p < std::size(probes); ++p) {
    for (int n = 1; n <= counts[p]; ++n) {
      for (int err : {EIO, EACCES}) {
        SCOPED_TRACE("probe " + std::to_string(static_cast<int>(probes[p])) + " #" +
                     std::to_string(n) + ", errno " + std::to_string(err));
        ScratchDir dir;
        setup();
        Ending e;
        {
          HostFault fault;
          fault.FailNth(probes[p], n, err);
          e = RunCommand(operation);
          EXPECT_TRUE(fault.Fired());
        }
        std::string link = ReadFileBytes("real/T.ASC");
        std::string notes = ReadFileBytes("Sub/notes.TXT");
        EXPECT_TRUE(e.kind == Ending::kReturned || e.kind == Ending::kRunError) << e.kind;
        if (e.kind == Ending::kReturned) {
          EXPECT_EQ(link, fresh_link);
          EXPECT_EQ(notes, fresh_notes);
        } else {
          EXPECT_TRUE(link == "old link" || link == fresh_link) << e.detail;
          EXPECT_EQ(notes, "old notes\x1A") << e.detail;
        }
        struct stat st;
        ASSERT_EQ(lstat("LINK.ASC", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << e.detail;
        EXPECT_EQ(ListDir("."), (std::vector<std::string>{"LINK.ASC", "Sub", "real"}));
        EXPECT_EQ(ListDir("real"), std::vector<std::string>{"T.ASC"});
        EXPECT_EQ(ListDir("Sub"), std::vector<std::string>{"notes.TXT"});
      }
    }
  }
}

// Each commit syncs the folder after the rename, or after the rewrite in
// place, so that a power loss cannot bring the old file back. A failure of
// that sync is reported with the target already replaced; a file system
// that cannot sync folders (EINVAL) is no failure.
TEST(ReplacementTest, TheFolderIsSyncedAfterEachCommit) {
  struct Case {
    const char* what;
    bool hard_linked;
    int err;  // of the sync; 0 for none
    int code;
  };
  for (const Case& c : {Case{"renamed", false, 0, 0}, Case{"in place", true, 0, 0},
                        Case{"renamed, EIO", false, EIO, 162}, Case{"in place, EIO", true, EIO, 162},
                        Case{"renamed, ENOSPC", false, ENOSPC, 101},
                        Case{"renamed, EINVAL", false, EINVAL, 0},
                        Case{"in place, EINVAL", true, EINVAL, 0}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFileBytes("T.ASC", "old");
    if (c.hard_linked) {
      ASSERT_EQ(link("T.ASC", "L.ASC"), 0);
    }
    HostFault fault;
    // In place, the recovery file's folder is synced once it is named and
    // once it is removed; the target's, which keeps its name, is not.
    if (c.err) fault.FailNth(HostCall::kSyncDir, c.hard_linked ? 2 : 1, c.err);
    Ending e = RunCommand([] {
      TextFile f;
      f.Assign("T.ASC");
      f.Create();
      f.Write("new");
      f.Commit();
    });
    EXPECT_EQ(fault.Count(HostCall::kSyncDir), c.hard_linked ? 2 : 1);
    EXPECT_EQ(e.kind, c.code ? Ending::kRunError : Ending::kReturned) << e.detail;
    EXPECT_EQ(e.code, c.code);
    if (c.code) {
      EXPECT_EQ(e.detail, dir / "T.ASC: " + std::strerror(c.err));
    }
    EXPECT_EQ(ReadFileBytes("T.ASC"), "new");
    EXPECT_EQ(TemporaryFilesIn("."), std::vector<std::string>{});
  }
}

// Files committed one after another into one folder share its sync, made
// after the last rename; a command that ends early still syncs it for the
// renames it made, and a sync that fails names the last file renamed.
TEST(ReplacementTest, FilesRenamedIntoOneFolderShareItsSync) {
  auto write = [](const char* name, bool more) {
    TextFile f;
    f.Assign(name);
    f.Create();
    f.Write("new");
    if (more) f.CommitBeforeMore();
    else f.Commit();
  };
  struct Case {
    const char* what;
    HostCall fail;  // the call that fails, its first
    int err;
    int syncs;  // of folders
    int code;
    const char* named;  // by the failure
    bool b_new;
  };
  for (const Case& c : {Case{"all well", HostCall::kAny, 0, 1, 0, "", true},
                        Case{"the folder's sync fails", HostCall::kSyncDir, EIO, 1, 162, "B.ASC", true},
                        // The second file's own sync.
                        Case{"the second file fails", HostCall::kFsync, 0, 1, 162, "B.ASC", false}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFileBytes("A.ASC", "old");
    WriteFileBytes("B.ASC", "old");
    HostFault fault;
    if (c.fail == HostCall::kSyncDir) fault.FailNth(c.fail, 1, c.err);
    if (c.fail == HostCall::kFsync) fault.FailNth(c.fail, 2, EIO);
    Ending e = RunCommand([&] {
      write("A.ASC", true);
      EXPECT_EQ(fault.Count(HostCall::kSyncDir), 0);
      write("B.ASC", false);
    });
    EXPECT_EQ(fault.Count(HostCall::kSyncDir), c.syncs);
    EXPECT_EQ(e.code, c.code) << e.detail;
    if (c.code) {
      EXPECT_EQ(e.detail, dir / c.named + ": " + std::strerror(EIO));
    }
    EXPECT_EQ(ReadFileBytes("A.ASC"), "new");
    EXPECT_EQ(ReadFileBytes("B.ASC"), c.b_new ? "new" : "old");
  }
}

}  // namespace

// TextFile's whole-file replacement on a real file system: modes, links,
// files written in place, the unnamed file, an end before the commit, and
// every failing host call of a create.
namespace {

TEST(ReplacementTest, ReplacementKeepsModeAndOwnerAndGivesNewFilesTheUmask) {
  ScratchDir dir;
  WriteFileBytes("KEPT.ASC", "old");
  chmod("KEPT.ASC", 0640);
  bool root = RunningAsRoot();
  if (root) {
    ASSERT_EQ(chown("KEPT.ASC", 65534, 65534), 0);
  }
  ino_t before = StatOf("KEPT.ASC").st_ino;
  WriteWhole("KEPT.ASC", "new");
  struct stat st = StatOf("KEPT.ASC");
  EXPECT_EQ(ReadFileBytes("KEPT.ASC"), "new");
  EXPECT_NE(st.st_ino, before);  // replaced, not rewritten
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }

  mode_t old_mask = umask(027);
  WriteWhole("NEW.ASC", "fresh");
  umask(old_mask);
  EXPECT_EQ(StatOf("NEW.ASC").st_mode & 07777, 0640u);
  EXPECT_EQ(ListDir("."), (std::vector<std::string>{"KEPT.ASC", "NEW.ASC"}));
}

TEST(ReplacementTest, SymlinkStaysALinkAndItsTargetIsReplaced) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("real", 0755), 0);
  WriteFileBytes("real/TARGET.ASC", "old");
  ASSERT_EQ(symlink("real/TARGET.ASC", "LINK.ASC"), 0);
  ASSERT_EQ(symlink("LINK.ASC", "LINK2.ASC"), 0);
  ASSERT_EQ(symlink("real/NEW.ASC", "DANGLING.ASC"), 0);
  WriteWhole("LINK2.ASC", "new");
  WriteWhole("DANGLING.ASC", "created");
  EXPECT_TRUE(S_ISLNK(StatOf("LINK.ASC").st_mode));
  EXPECT_TRUE(S_ISLNK(StatOf("LINK2.ASC").st_mode));
  EXPECT_TRUE(S_ISLNK(StatOf("DANGLING.ASC").st_mode));
  EXPECT_EQ(ReadFileBytes("real/TARGET.ASC"), "new");
  EXPECT_EQ(ReadFileBytes("real/NEW.ASC"), "created");
  EXPECT_EQ(ListDir("real"), (std::vector<std::string>{"NEW.ASC", "TARGET.ASC"}));
}

TEST(ReplacementTest, HardLinkedFileIsWrittenInPlace) {
  ScratchDir dir;
  WriteFileBytes("A.ASC", "old");
  ASSERT_EQ(link("A.ASC", "B.ASC"), 0);
  ino_t before = StatOf("A.ASC").st_ino;
  HostFault fault;
  TextFile f;
  f.Assign("A.ASC");
  f.Create();
  f.Write(ManyLines('h'));
  // Gathered apart until the close, not held in memory.
  EXPECT_GT(fault.Count(HostCall::kWrite), 0);
  EXPECT_EQ(ReadFileBytes("A.ASC"), "old");
  EXPECT_EQ(StatOf("A.ASC").st_size, 3);
  f.Commit();
  EXPECT_EQ(StatOf("A.ASC").st_ino, before);
  EXPECT_EQ(StatOf("A.ASC").st_nlink, 2u);
  EXPECT_EQ(ReadFileBytes("B.ASC"), ManyLines('h'));
  EXPECT_EQ(ListDir("."), (std::vector<std::string>{"A.ASC", "B.ASC"}));
}

TEST(ReplacementTest, WithoutAWritableDirectoryOrTheOwnerTheFileIsWrittenInPlace) {
  REQUIRE_ROOT();
  ScratchDir dir;
  ASSERT_EQ(mkdir("closed", 0755), 0);
  WriteFileBytes("closed/IN.ASC", "old");
  chmod("closed/IN.ASC", 0666);
  WriteFileBytes("ROOTS.ASC", "old");  // in a writable folder, not ours
  chmod("ROOTS.ASC", 0666);
  WriteFileBytes("OURS.ASC", "old");
  ASSERT_EQ(chown("OURS.ASC", 65534, 65534), 0);
  ino_t in_closed = StatOf("closed/IN.ASC").st_ino;
  ino_t roots = StatOf("ROOTS.ASC").st_ino;
  ino_t ours = StatOf("OURS.ASC").st_ino;
  int code = AsNobody([] {
    WriteWhole("closed\\in.asc", ManyLines('c'));
    WriteWhole("roots.asc", "replaced");
    WriteWhole("ours.asc", "ours");
  });
  if (code == -1) GTEST_SKIP() << "cannot become nobody here";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFileBytes("closed/IN.ASC"), ManyLines('c'));
  EXPECT_EQ(StatOf("closed/IN.ASC").st_ino, in_closed);
  EXPECT_EQ(ReadFileBytes("ROOTS.ASC"), "replaced");
  EXPECT_EQ(StatOf("ROOTS.ASC").st_ino, roots);
  EXPECT_EQ(StatOf("ROOTS.ASC").st_uid, 0u);
  EXPECT_EQ(ReadFileBytes("OURS.ASC"), "ours");
  EXPECT_NE(StatOf("OURS.ASC").st_ino, ours);
  EXPECT_EQ(StatOf("OURS.ASC").st_uid, 65534u);
  EXPECT_EQ(ListDir("closed"), std::vector<std::string>{"IN.ASC"});
  EXPECT_FALSE(HasTemporaryFile("."));
}

// The content streams to a file without a name; only where the file system
// has no unnamed files (the seam says EOPNOTSUPP) to a hidden one that
// tells this process and machine.
TEST(ReplacementTest, TargetStaysUntilCloseAndWritesStreamToAnUnnamedOrHiddenFile) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "hidden");
    ScratchDir dir;
    WriteFileBytes("LOGON1.ASC", "old");
    HostFault fault;
    if (!unnamed) fault.FailNth(HostCall::kOpen, 1, EOPNOTSUPP);
    TextFile f;
    f.Assign("LOGON1.ASC");
    f.Create();
    std::string text = ManyLines('s', 20000);  // about 1.3 MB
    f.Write(text);
    EXPECT_GT(fault.Count(HostCall::kWrite), 0);  // not held in memory
    EXPECT_EQ(fault.Fired(), !unnamed);
    EXPECT_EQ(ReadFileBytes("LOGON1.ASC"), "old");
    std::vector<std::string> names = ListDir(".");
    ASSERT_EQ(names.size(), unnamed ? 1u : 2u);
    if (!unnamed) {
      EXPECT_EQ(names[0].rfind(kTemporaryPrefix, 0), 0u);
      EXPECT_EQ(names[0].find(".ASC"), std::string::npos);
      HiddenNameOwner owner;
      ASSERT_TRUE(ParseHiddenName(names[0], &owner)) << names[0];
      EXPECT_EQ(owner.pid, getpid());
      char host[256] = {};
      gethostname(host, sizeof host - 1);
      EXPECT_EQ(owner.host, host);
    }
    f.Commit();
    EXPECT_EQ(ReadFileBytes("LOGON1.ASC"), text);
    EXPECT_EQ(ListDir("."), std::vector<std::string>{"LOGON1.ASC"});
  }
}

TEST(ReplacementTest, AnEndBeforeTheCloseLeavesTheTargetsAsTheyWere) {
  ScratchDir dir;
  for (const char* name : {"A.ASC", "A.ANS", "A.AVT", "A.CFG"}) WriteFileBytes(name, "old");
  const std::vector<std::string> targets = {"A.ANS", "A.ASC", "A.AVT", "A.CFG"};

  // Break while three files are being written: main removes them all.
  TextFile asc, ans, avt;
  Ending e = RunCommand([&] {
    asc.Assign("A.ASC");
    ans.Assign("A.ANS");
    avt.Assign("A.AVT");
    for (TextFile* f : {&asc, &ans, &avt}) {
      f->Create();
      f->WriteLine("new");
    }
    throw BreakEnd{};
  });
  EXPECT_EQ(e.kind, Ending::kBreak);
  EXPECT_EQ(ListDir("."), targets);
  EXPECT_FALSE(asc.IsOpen());

  // The signal-safe form, for a hidden file.
  {
    HostFault fault;
    fault.FailNth(HostCall::kOpen, 1, EOPNOTSUPP);
    TextFile f;
    f.Assign("A.CFG");
    f.Create();
    f.Write("new");
    EXPECT_TRUE(HasTemporaryFile("."));
    RemoveTemporaryFilesFromSignal();
    EXPECT_EQ(ListDir("."), targets);
  }

  // Destroyed, or opened again, without a close.
  {
    TextFile f;
    f.Assign("A.CFG");
    f.Create();
    f.Write("new");
  }
  EXPECT_EQ(ListDir("."), targets);
  {
    TextFile f;
    f.Assign("A.CFG");
    f.Create();
    f.Write("new");
    f.OpenRead();
    EXPECT_EQ(ListDir("."), targets);
    EXPECT_EQ(f.ReadWholeLine(), "old");
  }
  for (const std::string& name : targets) EXPECT_EQ(ReadFileBytes(name), "old") << name;
}

TEST(ReplacementTest, ManyFilesAtOnceAllReachTheirTargets) {
  ScratchDir dir;
  constexpr size_t kFiles = 24;
  std::unique_ptr<TextFile[]> files(new TextFile[kFiles]);
  for (size_t i = 0; i < kFiles; ++i) {
    files[i].Assign("F" + std::to_string(i));
    files[i].Create();
    files[i].WriteInt(static_cast<int32_t>(i));
  }
  for (size_t i = 0; i < kFiles; ++i) files[i].Commit();
  for (size_t i = 0; i < kFiles; ++i)
    EXPECT_EQ(ReadFileBytes("F" + std::to_string(i)), std::to_string(i));
  EXPECT_FALSE(HasTemporaryFile("."));
}

TEST(ReplacementTest, EveryFailingCallOfACreateLeavesTheOldFile) {
  ScratchDir dir;
  std::string text = ManyLines('n');
  ExpectEveryFailureLeavesTheOldFile(
      ManyLines('o', 10),
      [&](TextFile& f) {
        f.Assign("T.ASC");
        f.Create();
        for (size_t at = 0; at < text.size(); at += 500) f.Write(std::string_view(text).substr(at, 500));
        f.WriteInt(-42);
        f.WriteLineEnd();
        f.Commit();
      },
      text + "-42\r\n");
}

}  // namespace
