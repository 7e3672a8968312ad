// Rewrites in place killed at each of their host calls in turn: the
// program's readers see the old content or the new one, and the next
// writer finishes the rewrite and leaves no recovery file.
#include "files/recovery.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "files/files.h"
#include "testing/host_fault.h"
#include "testing/support.h"

namespace {

const std::string kOld(100 * 1024, 'o');
const std::string kNew(300 * 1024, 'n');

void Rewrite() {
  TextFile f;
  f.Assign("T.ASC");
  f.Create();
  f.Write(kNew);
  f.Close();
}

std::vector<std::string> Leftovers() {
  std::vector<std::string> found;
  for (const std::string& name : ListDir("."))
    if (name.rfind(".rororido-", 0) == 0) found.push_back(name);
  return found;
}

TEST(RecoveryTest, ARewriteInPlaceKilledAtAnyCallLosesNothing) {
  int calls = 0;
  {
    ScratchDir dir;
    WriteFileBytes("T.ASC", kOld);
    ASSERT_EQ(link("T.ASC", "L.ASC"), 0);
    HostFault fault;
    Rewrite();
    calls = fault.Count(HostCall::kAny);
    ASSERT_EQ(ReadFileBytes("L.ASC"), kNew);
  }
  ASSERT_GT(calls, 10);
  int torn = 0;
  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k));
    ScratchDir dir;
    WriteFileBytes("T.ASC", kOld);
    ASSERT_EQ(link("T.ASC", "L.ASC"), 0);
    pid_t pid = fork();
    if (pid == 0) {
      HostFault fault;
      fault.RaiseAtNth(HostCall::kAny, k, SIGKILL);
      try {
        Rewrite();
      } catch (...) {
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string raw = ReadFileBytes("T.ASC");
    torn += raw != kOld && raw != kNew;
    // A reader that may not write reads around a torn file.
    std::string seen = ReadWholeFile("T.ASC");
    ASSERT_TRUE(seen == kOld || seen == kNew) << seen.size() << " bytes";
    // The next writer finishes what was cut short before it begins.
    Replacement next;
    next.Begin("T.ASC", false, Where::current());
    next.Abandon();
    std::string now = ReadFileBytes("L.ASC");
    EXPECT_TRUE(now == kOld || now == kNew) << now.size() << " bytes";
    EXPECT_TRUE(seen == now);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
  RecordProperty("torn until repaired", torn);
  EXPECT_GT(torn, 0);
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
    Ending e = RunCommand(Rewrite);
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
    Ending e = RunCommand(Rewrite);
    EXPECT_NE(e.code, 5) << e.detail;
    EXPECT_EQ(ReadFileBytes("L.ASC"), e.code == 0 ? kNew : kOld);
  }
}
}  // namespace
