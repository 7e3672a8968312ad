// Rewrites in place killed at each of their host calls in turn, on file
// systems that keep a birth time, only a generation, or neither (faked
// through the host seam): the program's readers see the old content or the
// new one, and the next writer finishes the rewrite and leaves no recovery
// file. And the rules that bind a recovery file to its own file.
#include "files/recovery.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include <linux/fs.h>

#include "base/host.h"
#include "files/files.h"
#include "testing/host_fault.h"
#include "testing/recovery_builder.h"
#include "testing/support.h"

namespace {

const std::string kOld(100 * 1024, 'o');
const std::string kNew(300 * 1024, 'n');

// What the faked file system keeps of a file's identity.
enum class Keeps { kBirthTime, kGeneration, kNeither };

// Added to every generation: an inode given to a later file.
uint32_t g_generation_shift = 0;

int WithoutBirthTime(int dir, const char* name, int flags, unsigned int mask, struct statx* st) {
  int result = RealHostCalls().statx(dir, name, flags, mask, st);
  st->stx_mask &= ~STATX_BTIME;
  return result;
}

int Generation(int fd, unsigned long request, long* value) {
  if (request != FS_IOC_GETVERSION) return RealHostCalls().ioctl_int(fd, request, value);
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  *value = static_cast<long>(static_cast<uint32_t>(st.st_ino * 7 + 1 + g_generation_shift));
  return 0;
}

int NoGeneration(int fd, unsigned long request, long* value) {
  if (request != FS_IOC_GETVERSION) return RealHostCalls().ioctl_int(fd, request, value);
  errno = ENOTTY;
  return -1;
}

int NoReservation(int, int, off_t, off_t) {
  errno = EOPNOTSUPP;
  return -1;
}

// The host as such a file system shows it, from here on (a HostFault
// made later puts the real calls back). Where neither is kept, room cannot
// be reserved either, as on vfat.
void Fake(Keeps keeps) {
  if (keeps == Keeps::kBirthTime) return;
  g_host.statx = WithoutBirthTime;
  g_host.ioctl_int = keeps == Keeps::kGeneration ? Generation : NoGeneration;
  if (keeps == Keeps::kNeither) g_host.fallocate = NoReservation;
}

const char* NameOf(Keeps keeps) {
  return keeps == Keeps::kBirthTime ? "birth time" : keeps == Keeps::kGeneration ? "generation" : "neither";
}

void Rewrite(const std::string& content = kNew) {
  TextFile f;
  f.Assign("T.ASC");
  f.Create();
  f.Write(content);
  f.Commit();
}

// The next writer of T.ASC begins, which settles what waits for it, and
// writes nothing.
void NextWriterBegins() {
  Replacement next;
  next.Begin("T.ASC", false, Where::current());
  next.Abandon();
}

ino_t StatOfInode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> Leftovers() {
  std::vector<std::string> found;
  for (const std::string& name : ListDir("."))
    if (name.rfind(".rororido-", 0) == 0) found.push_back(name);
  return found;
}

// A rewrite that grows the file, and one that shrinks it.
struct Sizes {
  const char* what;
  std::string old_text, new_text;
};
const Sizes kSizes[] = {{"growing", kOld, kNew}, {"shrinking", kNew, kOld}};

// T.ASC with the old content, hard-linked as L.ASC so that it is rewritten
// in place.
void PlantLinked(const std::string& old_text) {
  WriteFileBytes("T.ASC", old_text);
  ASSERT_EQ(link("T.ASC", "L.ASC"), 0);
}

// How many host calls a whole rewrite in place makes on such a file system.
int CallsOfARewrite(Keeps keeps, const Sizes& sizes) {
  ScratchDir dir;
  PlantLinked(sizes.old_text);
  HostFault fault;
  Fake(keeps);
  Rewrite(sizes.new_text);
  EXPECT_EQ(ReadFileBytes("L.ASC"), sizes.new_text);
  return fault.Count(HostCall::kAny);
}

TEST(RecoveryTest, ARewriteInPlaceKilledAtAnyCallLosesNothing) {
  for (Keeps keeps : {Keeps::kBirthTime, Keeps::kGeneration, Keeps::kNeither})
  for (const Sizes& sizes : kSizes) {
    SCOPED_TRACE(std::string(NameOf(keeps)) + ", " + sizes.what);
    const int calls = CallsOfARewrite(keeps, sizes);
    ASSERT_GT(calls, 10);
    int torn = 0;
    for (int k = 1; k <= calls; ++k) {
      SCOPED_TRACE("killed at call " + std::to_string(k));
      ScratchDir dir;
      PlantLinked(sizes.old_text);
      pid_t pid = fork();
      if (pid == 0) {
        HostFault fault;
        Fake(keeps);
        fault.RaiseAtNth(HostCall::kAny, k, SIGKILL);
        try {
          Rewrite(sizes.new_text);
        } catch (...) {
        }
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      HostFault fault;
      Fake(keeps);
      std::string raw = ReadFileBytes("T.ASC");
      torn += raw != sizes.old_text && raw != sizes.new_text;
      // A reader that may not write reads around a torn file.
      std::string seen = ReadWholeFile("T.ASC");
      ASSERT_TRUE(seen == sizes.old_text || seen == sizes.new_text) << seen.size() << " bytes";
      // The next writer finishes what was cut short before it begins.
      Replacement next;
      next.Begin("T.ASC", false, Where::current());
      next.Abandon();
      std::string now = ReadFileBytes("L.ASC");
      EXPECT_TRUE(now == sizes.old_text || now == sizes.new_text) << now.size() << " bytes";
      EXPECT_TRUE(seen == now);
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
      TakeNotes(false);
    }
    RecordProperty(std::string("torn until repaired, ") + NameOf(keeps) + ", " + sizes.what, torn);
    EXPECT_GT(torn, 0);
  }
}

// Break before each host call of a rewrite in place in turn: before the
// first old byte is overwritten it ends the rewrite at once, the file as it
// was (cut back where it had been grown); after, it waits for the end of
// the rewrite. Either way the file as it lies is its old content or its
// new one, with no later command, and no recovery file is left.
TEST(RecoveryTest, BreakDuringARewriteInPlaceLeavesTheFileOldOrNew) {
  for (Keeps keeps : {Keeps::kBirthTime, Keeps::kNeither})
  for (const Sizes& sizes : kSizes) {
    SCOPED_TRACE(std::string(NameOf(keeps)) + ", " + sizes.what);
    const int calls = CallsOfARewrite(keeps, sizes);
    int broken = 0;
    for (int k = 1; k <= calls; ++k) {
      SCOPED_TRACE("Break before call " + std::to_string(k));
      ScratchDir dir;
      PlantLinked(sizes.old_text);
      HostFault fault;
      Fake(keeps);
      fault.BreakBeforeNth(HostCall::kAny, k);
      Ending e = RunCommand([&] { Rewrite(sizes.new_text); });
      ASSERT_TRUE(fault.Fired());
      broken += e.kind == Ending::kBreak;
      EXPECT_TRUE(e.kind == Ending::kBreak || e.kind == Ending::kReturned) << e.detail;
      std::string raw = ReadFileBytes("L.ASC");
      EXPECT_TRUE(raw == sizes.old_text || raw == sizes.new_text) << raw.size() << " bytes";
      EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
    EXPECT_GT(broken, 0);
  }
}

// A recovery file planted beside T.ASC, as the target then stands, on a
// file system that keeps `keeps`, and what the next writer does with it.
struct Binding {
  const char* what;
  Keeps keeps;
  PlantedRecovery planted;
  std::string target;         // T.ASC's content when the writer comes
  uint32_t generation_shift;  // the inode given to a later file meanwhile
  bool applied;
  bool removed;
  const char* said;           // on standard error; null: nothing
};

TEST(RecoveryTest, ARecoveryFileIsAppliedOnlyToTheFileItWasMadeFor) {
  // Every bulletin of the same settings begins with the same frame.
  const std::string frame(2000, '#');
  const std::string old_text = frame + std::string(3000, 'o');
  const std::string new_text = frame + std::string(5000, 'n');
  const std::string other = frame + std::string(3000, 'x');
  auto mix = [&](size_t k) { return new_text.substr(0, k) + old_text.substr(k); };
  auto plant = [&](char kind) {
    return PlantedRecovery{.target = "T.ASC", .content = new_text, .old_content = old_text, .kind = kind};
  };
  PlantedRecovery generation = plant('g');
  const Binding cases[] = {
      {"its birth time", Keeps::kBirthTime, plant(0), mix(2500), 0, true, true, "finished"},
      {"another birth time", Keeps::kBirthTime, [&] { PlantedRecovery p = plant(0); p.other = 1; return p; }(),
       old_text, 0, false, true, "made for an earlier file"},
      {"its generation", Keeps::kGeneration, generation, mix(4000), 0, true, true, "finished"},
      {"a reused inode", Keeps::kGeneration, generation, old_text, 1, false, true, "made for an earlier file"},
      {"a birth time no longer told", Keeps::kGeneration, plant('b'), mix(2500), 0, false, false,
       "cannot be proved"},
      {"no identity, untouched", Keeps::kNeither, plant('c'), old_text, 0, true, true, "finished"},
      {"no identity, half overwritten", Keeps::kNeither, plant('c'), mix(4000), 0, true, true, "finished"},
      {"no identity, grown first", Keeps::kNeither, plant('c'), old_text + new_text.substr(5000, 1200), 0, true,
       true, "finished"},
      {"no identity, grown and overwritten", Keeps::kNeither, plant('c'),
       new_text.substr(0, 4500) + old_text.substr(4500) + new_text.substr(5000), 0, true, true, "finished"},
      {"no identity, whole", Keeps::kNeither, plant('c'), new_text, 0, true, true, "finished"},
      {"no identity, the same frame only", Keeps::kNeither, plant('c'), other, 0, false, true,
       "made for an earlier file"},
      {"no identity, cut short", Keeps::kNeither, plant('c'), mix(4000).substr(0, 4500), 0, false, true,
       "made for an earlier file"},
  };
  for (const Binding& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFileBytes("T.ASC", c.target);
    ASSERT_EQ(link("T.ASC", "L.ASC"), 0);
    PlantedRecovery planted = c.planted;
    if (planted.kind == 'g') planted.generation = static_cast<uint32_t>(StatOfInode("T.ASC") * 7 + 1);
    const std::string name = RecoveryName("T.ASC");
    WriteFileBytes(name, RecoveryFileBytes(planted));
    ASSERT_EQ(chmod(name.c_str(), 0600), 0);
    HostFault fault;
    Fake(c.keeps);
    g_generation_shift = c.generation_shift;
    Ending e = RunCommand(NextWriterBegins);
    g_generation_shift = 0;
    EXPECT_EQ(e.code, 0) << e.detail;
    EXPECT_EQ(ReadFileBytes("L.ASC"), c.applied ? new_text : c.target);
    EXPECT_EQ(PathExists(name), !c.removed);
    std::string said;
    for (const std::string& note : e.notes) said += note + "\n";
    if (c.said) {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_NE(said.find(name), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "");
    }
  }
}

// A recovery file of the second layout, whose checksum is FNV-1a, is
// finished as one of today's; one whose content does not match its
// checksum was cut short while it was written, and goes.
TEST(RecoveryTest, ARecoveryFileIsJudgedByTheChecksumOfItsLayout) {
  for (int layout : {2, 3}) {
    for (bool damaged : {false, true}) {
      SCOPED_TRACE("layout " + std::to_string(layout) + (damaged ? ", damaged" : ""));
      ScratchDir dir;
      WriteFileBytes("T.ASC", kOld);
      ASSERT_EQ(link("T.ASC", "L.ASC"), 0);
      const std::string name = RecoveryName("T.ASC");
      std::string bytes = RecoveryFileBytes({.target = "T.ASC", .content = kNew, .layout = layout});
      if (damaged) bytes.back() ^= 1;
      WriteFileBytes(name, bytes);
      ASSERT_EQ(chmod(name.c_str(), 0600), 0);
      Ending e = RunCommand(NextWriterBegins);
      EXPECT_EQ(e.code, 0) << e.detail;
      EXPECT_EQ(ReadFileBytes("L.ASC"), damaged ? kOld : kNew);
      EXPECT_FALSE(PathExists(name));
    }
  }
}

// A recovery file of the first layout, named by device and inode, that
// recorded no birth time: finished only where the file is still exactly as
// it was before the overwrite; otherwise neither applied nor removed, and
// named with its file.
TEST(RecoveryTest, ARecoveryFileOfTheFirstLayoutIsFinishedOnlyWhereTheFileProvesIt) {
  for (bool untouched : {true, false}) {
    SCOPED_TRACE(untouched ? "untouched" : "changed since");
    ScratchDir dir;
    WriteFileBytes("T.ASC", kOld);
    ASSERT_EQ(link("T.ASC", "L.ASC"), 0);
    struct stat st;
    ASSERT_EQ(stat("T.ASC", &st), 0);
    const std::string name = LegacyRecoveryName("T.ASC");
    WriteFileBytes(name, LegacyRecoveryFileBytes("T.ASC", kNew, st.st_size, st.st_mtime - (untouched ? 0 : 5)));
    ASSERT_EQ(chmod(name.c_str(), 0600), 0);
    Ending e = RunCommand(NextWriterBegins);
    EXPECT_EQ(e.code, 0) << e.detail;
    EXPECT_EQ(ReadFileBytes("L.ASC"), untouched ? kNew : kOld);
    EXPECT_EQ(PathExists(name), !untouched);
    std::string said;
    for (const std::string& note : e.notes) said += note + "\n";
    EXPECT_NE(said.find(name), std::string::npos) << said;
    EXPECT_NE(said.find(untouched ? "finished an interrupted rewrite" : "cannot be proved"), std::string::npos)
        << said;
  }
}

// One whose file is not there is never applied: a writer names it before
// it writes, and removes it only once it has made the file anew.
TEST(RecoveryTest, ARecoveryFileForAFileThatIsNotThereGoesOnlyOnceTheFileIsMadeAnew) {
  ScratchDir dir;
  WriteFileBytes("T.ASC", kOld);
  const std::string name = RecoveryName("T.ASC");
  WriteFileBytes(name, RecoveryFileBytes({.target = "T.ASC", .content = kNew}));
  ASSERT_EQ(chmod(name.c_str(), 0600), 0);
  ASSERT_EQ(unlink("T.ASC"), 0);
  std::vector<RecoveryStatus> found = RecoveryFilesFor({"T.ASC"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].state, Recovery::kAbsent);
  EXPECT_EQ(found[0].target, dir / "T.ASC");
  // A reader finds nothing to read, as before.
  EXPECT_EQ(RunCommand([] { ReadWholeFile("T.ASC"); }).code, 2);
  EXPECT_TRUE(PathExists(name));
  Ending e = RunCommand([] {
    Replacement w;
    w.Begin("T.ASC", false, Where::current());
    std::vector<std::string> said = TakeNotes(false);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("T.ASC is not there"), std::string::npos) << said[0];
    // Before anything is written: the file is not there yet.
    EXPECT_TRUE(PathExists(RecoveryName("T.ASC")));
    EXPECT_FALSE(PathExists("T.ASC"));
    w.Write("made anew", Where::current());
    w.Commit(Where::current());
  });
  EXPECT_EQ(e.code, 0) << e.detail;
  EXPECT_EQ(ReadFileBytes("T.ASC"), "made anew");
  EXPECT_FALSE(PathExists(name));
  ASSERT_EQ(e.notes.size(), 1u);
  EXPECT_NE(e.notes[0].find("made for an earlier file"), std::string::npos) << e.notes[0];
}

// Another user holds every name of ours beside the file: the recovery file
// goes to the state folder, and the rewrite goes on, leaving theirs alone.
TEST(RecoveryTest, WhereOthersHoldEveryNameBesideTheFileTheStateFolderTakesIt) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root for another user's files";
  ScratchDir dir;
  WriteFileBytes("T.ASC", kOld);
  ASSERT_EQ(link("T.ASC", "L.ASC"), 0);
  std::vector<std::string> theirs;
  for (int i = 0; i < 8; ++i) {
    theirs.push_back(RecoveryName("T.ASC") + (i ? "~" + std::to_string(i) : ""));
    WriteFileBytes(theirs.back(), "");
    ASSERT_EQ(chown(theirs.back().c_str(), 65534, 65534), 0);
  }
  Ending e = RunCommand([] { Rewrite(); });
  EXPECT_EQ(e.code, 0) << e.detail;
  EXPECT_EQ(ReadFileBytes("L.ASC"), kNew);
  std::vector<std::string> now = Leftovers();
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(now, theirs);
  for (const std::string& name : theirs) EXPECT_EQ(ReadFileBytes(name), "") << name;
}

// A recovery file of ours for `target`, cut short before its header: its
// name.
std::string PlantIncompleteRecoveryFile(const std::string& target) {
  const std::string name = RecoveryName(target);
  EXPECT_NE(name, "");
  WriteFileBytes(name, std::string(128, '\0'));
  EXPECT_EQ(chmod(name.c_str(), 0600), 0);
  return name;
}

TEST(RecoveryTest, ACheckTellsWhatWaitsWithoutWritingAnything) {
  ScratchDir dir;
  WriteFileBytes("T.ASC", kOld);
  auto states = [] {
    std::vector<Recovery> found;
    for (const RecoveryStatus& s : RecoveryFilesFor({"T.ASC", "MISSING.ASC"})) found.push_back(s.state);
    return found;
  };
  EXPECT_EQ(states(), std::vector<Recovery>{});
  const std::string name = PlantIncompleteRecoveryFile("T.ASC");
  std::vector<RecoveryStatus> found = RecoveryFilesFor({"T.ASC"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].state, Recovery::kIncomplete);
  EXPECT_NE(found[0].path.find(name), std::string::npos);
  ASSERT_EQ(chmod(name.c_str(), 0666), 0);
  EXPECT_EQ(states(), std::vector<Recovery>{Recovery::kForeign});
  EXPECT_EQ(ReadFileBytes(name), std::string(128, '\0'));
  EXPECT_EQ(ReadFileBytes("T.ASC"), kOld);
}

// Another run's recovery file is seen by a writer before it has the lock,
// and may be gone by the time it is opened: nothing waits then, and the
// rewrite goes on. Whichever open fails with ENOENT, none ends with 5.
TEST(RecoveryTest, ARecoveryFileThatGoesWhileItIsJudgedIsNoRefusal) {
  auto plant = [] {
    WriteFileBytes("T.ASC", kOld);
    ASSERT_EQ(link("T.ASC", "L.ASC"), 0);
    PlantIncompleteRecoveryFile("T.ASC");
  };
  int opens = 0;
  {
    ScratchDir dir;
    plant();
    HostFault fault;
    Ending e = RunCommand([] { Rewrite(); });
    opens = fault.Count(HostCall::kOpen);
    ASSERT_EQ(e.code, 0) << e.detail;
  }
  ASSERT_GT(opens, 3);
  for (int n = 1; n <= opens; ++n) {
    SCOPED_TRACE("open " + std::to_string(n) + " fails with ENOENT");
    ScratchDir dir;
    plant();
    HostFault fault;
    fault.FailNth(HostCall::kOpen, n, ENOENT);
    Ending e = RunCommand([] { Rewrite(); });
    EXPECT_NE(e.code, 5) << e.detail;
    EXPECT_EQ(ReadFileBytes("L.ASC"), e.code == 0 ? kNew : kOld);
  }
}
}  // namespace
