// Locks on a real file system: a reader of the program's own files holds a
// shared lock until it has read to the end; a lock that is busy for a
// moment is waited for, a file system without locks reads unlocked, and any
// other failure is an error.
#include "files/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "files/files.h"
#include "testing/host_fault.h"
#include "testing/support.h"

namespace {

// Whether another open file description could take the lock now.
bool Lockable(const std::string& path, int operation) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool free = fd >= 0 && flock(fd, operation | LOCK_NB) == 0;
  if (fd >= 0) close(fd);
  return free;
}

TEST(FileLockTest, AReaderHoldsASharedLockUntilItHasReadToTheEnd) {
  ScratchDir dir;
  WriteFileBytes("S.CFG", "one\r\ntwo\r\n");
  TextFile f;
  f.Assign("S.CFG");
  f.OpenRead();
  EXPECT_FALSE(Lockable("S.CFG", LOCK_EX));
  EXPECT_TRUE(Lockable("S.CFG", LOCK_SH));  // readers share it
  EXPECT_EQ(f.ReadWholeLine(), "one");
  EXPECT_EQ(f.ReadWholeLine(), "two");
  EXPECT_FALSE(Lockable("S.CFG", LOCK_EX));  // the end not seen yet
  EXPECT_EQ(f.ReadWholeLine(), "");
  EXPECT_TRUE(Lockable("S.CFG", LOCK_EX));   // nothing more is read
  f.Close();

  // The BBS's files are read without a lock.
  RecordFile r;
  r.Assign("S.CFG");
  r.Open(1);
  EXPECT_TRUE(Lockable("S.CFG", LOCK_EX));
}

// A rewrite in place whose lock is busy at the first try (the seam says
// so) tries again and goes on. The first lock is the gathering copy's own,
// taken as it is made; the second the target's.
TEST(FileLockTest, ABusyLockIsTriedAgain) {
  ScratchDir dir;
  WriteFileBytes("A.ASC", "old");
  ASSERT_EQ(link("A.ASC", "B.ASC"), 0);
  HostFault fault;
  fault.FailNth(HostCall::kLock, 2, EWOULDBLOCK);
  TextFile f;
  f.Assign("A.ASC");
  f.Create();
  f.Write("new");
  f.Commit();
  EXPECT_TRUE(fault.Fired());
  EXPECT_GE(fault.Count(HostCall::kLock), 3);
  EXPECT_EQ(ReadFileBytes("B.ASC"), "new");
}

TEST(FileLockTest, EachFailureOfALockEndsAsItShould) {
  struct Case {
    int err;
    bool read;  // the read goes on
    int code;
  };
  for (const Case& c : {Case{EWOULDBLOCK, true, 0}, Case{ENOLCK, true, 0},
                        Case{EOPNOTSUPP, true, 0}, Case{EINVAL, true, 0},
                        Case{EIO, false, 162}, Case{EBADF, false, EBADF}}) {
    SCOPED_TRACE("errno " + std::to_string(c.err));
    ScratchDir dir;
    WriteFileBytes("S.CFG", "one\r\n");
    HostFault fault;
    fault.FailNth(HostCall::kLock, 1, c.err);
    std::string line;
    Ending e = RunCommand([&] {
      TextFile f;
      f.Assign("S.CFG");
      f.OpenRead();
      line = f.ReadWholeLine();
      f.Close();
    });
    EXPECT_TRUE(fault.Fired());
    EXPECT_EQ(e.kind, c.read ? Ending::kReturned : Ending::kRunError) << e.detail;
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(line, c.read ? "one" : "");
  }
}

}  // namespace
