// TextFile on a real file system in a scratch folder: the codes of failing
// opens and host calls, the caller's place, the unprivileged cases as
// nobody, appends, writes and misuse.
#include "files/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "files/files.h"
#include "testing/file_tests.h"
#include "testing/host_fault.h"
#include "testing/support.h"

namespace {

// Runs text and record files against a real file system and checks how failures surface. An
// operation expected to fail goes through RunCommand, which hands back an Ending whose kind, code,
// detail or message is then compared. HostFault makes a chosen host call fail, so errors that are
// hard to provoke can be tried at exact points. The tests then compare file bytes and folder
// listings, because a failed replacement must leave the old content and no extra name behind.
TEST(TextFileTest, OpeningFailuresGiveDosCodes) {
  ScratchDir dir;
  WriteFileBytes("plain.txt", "x\r\n");
  WriteFileBytes("readonly.txt", "keep");
  chmod("readonly.txt", 0444);
  ASSERT_EQ(mkdir("adir", 0755), 0);
  // No process holds the other end, so a blocking open for reading or writing would hang the test
  // instead of giving code 5.
  ASSERT_EQ(mkfifo("fifo", 0666), 0);
  ASSERT_EQ(symlink("loop2", "loop1"), 0);
  ASSERT_EQ(symlink("loop1", "loop2"), 0);
  // 300 bytes exceed the 255 that common Linux file systems allow in one name.
  std::string too_long(300, 'n');

  enum Op { kRead, kCreate, kAppend, kRecord };
  struct Case {
    Op op;
    std::string name;
    int code;
  };
  for (const Case& c : std::initializer_list<Case>{
           {kRead, "missing.txt", 2},
           {kRead, "nodir\\x.txt", 3},
           {kRead, "plain.txt\\x", 3},
           {kRead, "adir", 5},
           {kRead, "fifo", 5},
           {kRead, "/dev/null", 5},
           {kRead, "loop1", 3},
           {kRead, too_long, 3},
           {kRecord, "missing.dat", 2},
           {kRecord, "nodir\\x.dat", 3},
           {kRecord, "adir", 5},
           {kRecord, "fifo", 5},
           {kCreate, "nodir\\x.asc", 3},
           {kCreate, "adir", 5},
           {kCreate, "fifo", 5},
           {kCreate, "/dev/null", 5},
           {kCreate, "readonly.txt", 5},  // no write bit, for root too
           {kCreate, "loop1", 3},
           {kCreate, too_long, 3},
           {kAppend, "missing.txt", 2},
           {kAppend, "nodir\\x.txt", 3},
           {kAppend, "readonly.txt", 5},
       }) {
    Ending e = RunCommand([&] {
      if (c.op == kRecord) {
        RecordFile r;
        r.Assign(c.name);
        r.Open(92);
        return;
      }
      TextFile f;
      f.Assign(c.name);
      if (c.op == kRead) f.OpenRead();
      if (c.op == kCreate) f.Create();
      if (c.op == kAppend) f.Append();
    });
    EXPECT_EQ(e.kind, Ending::kRunError) << c.op << " " << c.name;
    EXPECT_EQ(e.code, c.code) << c.op << " " << c.name << ": " << e.detail;
    // rfind from position 0 can match only at the start, so the detail must begin with the mapped
    // absolute path and a colon.
    EXPECT_EQ(e.detail.rfind(AbsolutePath(MapPath(c.name)) + ": ", 0), 0u) << e.detail;
  }
  EXPECT_EQ(ReadFileBytes("readonly.txt"), "keep");
  // The failed opens must add no name either, neither the requested file nor a temporary one.
  EXPECT_EQ(ListDir("."), (std::vector<std::string>{"adir", "fifo", "loop1", "loop2", "plain.txt",
                                                     "readonly.txt"}));
  EXPECT_EQ(ListDir("adir"), std::vector<std::string>{});
}

TEST(TextFileTest, FailuresNameTheCallersPlace) {
  ScratchDir dir;
  WriteFileBytes("N.TXT", "abc");
  WriteFileBytes("R.DAT", "");
  TextFile f;
  RecordFile r;
  f.Assign("N.TXT");
  r.Assign("R.DAT");
  // Where::current() has to stay on the same line as the failing call, since the message is
  // expected to carry exactly this place. Splitting the line would break the comparison.
  Where open_place = Where::current(); Ending open = RunCommand([&] { f.Assign("none"); f.OpenRead(); });
  // The lambda above left f assigned to "none", so the name is set again.
  f.Assign("N.TXT");
  f.OpenRead();
  // The file holds "abc", which is no number, hence 106.
  Where number_place = Where::current(); Ending number = RunCommand([&] { f.ReadNumber(); });
  r.Open(4);
  // R.DAT is empty: it opens with records of 4 bytes, but the first read already lies past its end
  // and gives 100.
  Where read_place = Where::current(); Ending read = RunCommand([&] { uint8_t b[4]; r.Read(b); });
  EXPECT_EQ(open.message, RunErrorMessage(2, PlaceOf(open_place)));
  EXPECT_EQ(number.message, RunErrorMessage(106, PlaceOf(number_place)));
  EXPECT_EQ(read.message, RunErrorMessage(100, PlaceOf(read_place)));
}

TEST(TextFileTest, HostFailuresFromTheSeamGiveDosCodes) {
  ScratchDir dir;
  WriteFileBytes("OLD.ASC", "old\r\n");
  struct Case {
    HostCall call;
    int err;
    int code;
  };
  // The full-disk and quota errors (ENOSPC, EFBIG, EDQUOT) give 101 whichever call reports them,
  // while EBUSY has no DOS code here and comes through as its own number.
  for (const Case& c : std::initializer_list<Case>{
           {HostCall::kOpen, EROFS, 150},
           {HostCall::kOpen, EMFILE, 4},
           {HostCall::kOpen, ENXIO, 152},
           {HostCall::kWrite, ENOSPC, 101},
           {HostCall::kWrite, EFBIG, 101},
           {HostCall::kWrite, EIO, 162},
           {HostCall::kFsync, ENOSPC, 101},
           {HostCall::kFsync, EIO, 162},
           {HostCall::kClose, EDQUOT, 101},
           {HostCall::kRename, EROFS, 150},
           {HostCall::kFchmod, EPERM, 5},
           {HostCall::kWrite, EBUSY, EBUSY},
       }) {
    HostFault fault;
    fault.FailNth(c.call, 1, c.err);
    Ending e = RunCommand([] { WriteWhole("OLD.ASC", "new\r\n"); });
    // Proves that WriteWhole really makes the call that the case is about.
    EXPECT_TRUE(fault.Fired());
    EXPECT_EQ(e.code, c.code) << static_cast<int>(c.call) << " " << c.err;
    EXPECT_EQ(e.detail.rfind(dir / "OLD.ASC: ", 0), 0u) << e.detail;
    // Even a failure as late as the close or the rename must leave the old bytes, as the new text
    // only replaces them at the end.
    EXPECT_EQ(ReadFileBytes("OLD.ASC"), "old\r\n");
  }
  for (int err : {EIO, EISDIR}) {
    HostFault fault;
    fault.FailNth(HostCall::kRead, 1, err);
    Ending e = RunCommand([] { ReadLines("OLD.ASC", 1); });
    EXPECT_EQ(e.code, CodeForErrno(err, "OLD.ASC"));
  }
  EXPECT_EQ(ListDir("."), std::vector<std::string>{"OLD.ASC"});
}

TEST(TextFileTest, UnprivilegedFailuresAreAccessDenied) {
  REQUIRE_ROOT();
  ScratchDir dir;
  WriteFileBytes("secret.txt", "s\r\n");
  // The files belong to root, so nobody gets the permissions for others: none here, read but not
  // write on theirs.asc.
  chmod("secret.txt", 0600);
  WriteFileBytes("theirs.asc", "theirs");
  chmod("theirs.asc", 0644);
  ASSERT_EQ(mkdir("closed", 0755), 0);
  // Exactly one record of 92 bytes, so the single read below succeeds.
  WriteFileBytes("LASTON.DAT", std::string(92, 'r'));
  chmod("LASTON.DAT", 0444);

  struct Case {
    const char* what;
    std::function<void()> fn;
    int code;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"read an unreadable file", [] { ReadLines("secret.txt", 1); }, 5},
           {"create over a file we may not write", [] { WriteWhole("theirs.asc", "x"); }, 5},
           {"append to it", [] { TextFile f; f.Assign("theirs.asc"); f.Append(); }, 5},
           {"create in a directory we may not write", [] { WriteWhole("closed\\new.asc", "x"); }, 5},
           {"open an unreadable record file", [] { RecordFile r; r.Assign("secret.txt"); r.Open(1); }, 5},
           {"a read-only BBS file opens and reads",
            [] {
              RecordFile r;
              // The lower-case name must find LASTON.DAT, and the open must manage without write
              // permission.
              r.Assign("laston.dat");
              r.Open(92);
              uint8_t rec[92];
              r.Read(rec);
              r.Close();
            },
            0},
           {"FileExists is false for an unreadable file",
            [] {
              // A wrong answer is turned into code 99, which makes it visible as something other
              // than the expected 0.
              if (FileExists("secret.txt")) RunError(99, "exists");
            },
            0},
       }) {
    int code = AsNobody(c.fn);
    if (code == -1) GTEST_SKIP() << "cannot become nobody here";
    EXPECT_EQ(code, c.code) << c.what;
  }
  EXPECT_EQ(ReadFileBytes("theirs.asc"), "theirs");
  EXPECT_EQ(ListDir("closed"), std::vector<std::string>{});
  EXPECT_FALSE(HasTemporaryFile("."));
}

TEST(TextFileTest, EveryFailingCallOfAnAppendLeavesTheOldFile) {
  ScratchDir dir;
  // The closing 1A is cut by Append, so the expected result has "N" directly after the last line.
  std::string old_text = ManyLines('o') + "\x1A";
  ExpectEveryFailureLeavesTheOldFile(
      old_text,
      [](TextFile& f) {
        f.Assign("T.ASC");
        f.Append();
        f.WriteLine("N");
        f.Commit();
      },
      ManyLines('o') + "N\r\n");
}

TEST(TextFileTest, EveryFailingCallOfAReadIsReported) {
  ScratchDir dir;
  WriteFileBytes("R.TXT", ManyLines('r') + "12\r\n");
  WriteFileBytes("R.DAT", std::string(92 * 1000, 'd'));
  auto operation = [] {
    TextFile f;
    f.Assign("R.TXT");
    f.OpenRead();
    // Stops just before the last line, so that ReadNumber meets 12.
    for (int i = 0; i < 3000; ++i) f.ReadWholeLine();
    f.ReadNumber();
    f.Close();
    RecordFile r;
    r.Assign("R.DAT");
    r.Open(92);
    uint8_t rec[92];
    // After record i is read the file stands at i + 1, and the next Seek goes to i - 1, so no Seek
    // finds the file already in place.
    for (int i = 999; i >= 0; --i) {
      r.Seek(i);
      r.Read(rec);
    }
    // The results do not matter here; the two calls are made so that their host calls are failed
    // too.
    r.AtEnd();
    r.SizeInBytes();
    r.Close();
  };
  int calls = 0;
  {
    // No failure is set in this run; it only counts the host calls, which bounds the loop below.
    HostFault fault;
    operation();
    calls = fault.Count(HostCall::kAny);
  }
  for (int k = 1; k <= calls; ++k) {
    HostFault fault;
    // One run for each k, failing only the k-th call. An error that is swallowed anywhere, even at
    // a close, shows as a code other than 162.
    fault.FailNth(HostCall::kAny, k, EIO);
    Ending e = RunCommand(operation);
    EXPECT_EQ(e.code, 162) << "call " << k;
  }
}

TEST(TextFileTest, InterruptedCallsAndShortWritesStillWriteEverything) {
  ScratchDir dir;
  std::string text = ManyLines('i');
  auto operation = [&] {
    // Each run starts by replacing T.ASC whole, so the "+" of an earlier run does not pile up.
    WriteWhole("T.ASC", text);
    TextFile f;
    f.Assign("T.ASC");
    f.Append();
    f.Write("+");
    f.Commit();
    EXPECT_EQ(ReadLines("T.ASC", 1)[0], "0" + std::string(60, 'i'));
  };
  int calls = 0, writes = 0;
  {
    HostFault fault;
    operation();
    calls = fault.Count(HostCall::kAny);
    writes = fault.Count(HostCall::kWrite);
  }
  // The operation replaces the file twice, which could take one write each. More than two means
  // that the text is split over several writes, so later ones are interrupted and shortened as
  // well.
  ASSERT_GT(writes, 2);
  for (int k = 1; k <= calls; ++k) {
    HostFault fault;
    fault.FailNth(HostCall::kAny, k, EINTR);
    Ending e = RunCommand(operation);
    EXPECT_EQ(e.kind, Ending::kReturned) << "call " << k << " " << e.detail;
    // The exact comparison catches bytes written twice after a retry as well as bytes lost.
    EXPECT_EQ(ReadFileBytes("T.ASC"), text + "+") << "call " << k;
  }
  for (int k = 1; k <= writes; ++k) {
    HostFault fault;
    fault.ShortWriteNth(k);
    Ending e = RunCommand(operation);
    EXPECT_TRUE(fault.Fired());
    EXPECT_EQ(e.kind, Ending::kReturned) << "write " << k << " " << e.detail;
    EXPECT_EQ(ReadFileBytes("T.ASC"), text + "+") << "write " << k;
  }
  EXPECT_EQ(ListDir("."), std::vector<std::string>{"T.ASC"});
}

TEST(TextFileTest, AppendCutsAtTheFirst1AOfTheLast128Bytes) {
  struct Case {
    const char* what;
    std::string old_text;
    std::string kept;
  };
  std::string a50(50, 'a');
  std::string big = ManyLines('b', 2000);  // beyond one buffer
  // In the case at 128 from the end the file has 72 + 1 + 127 = 200 bytes, so the searched part
  // starts at index 72, right on the 1A. With 71 + 1 + 128 the 1A is at index 71, one byte
  // outside, and stays. Literals are split after a 1A because a hex escape would swallow a
  // following "d".
  for (const Case& c : std::initializer_list<Case>{
           {"no 1A", "abc\r\n", "abc\r\n"},
           {"empty", "", ""},
           {"1A at the end", "abc\x1A", "abc"},
           {"only 1A", "\x1A", ""},
           {"first of two 1A", "abc\x1A" "def\x1A", "abc"},
           {"1A before the last 128 is kept", a50 + "\x1A" + std::string(149, 'b'),
            a50 + "\x1A" + std::string(149, 'b')},
           {"1A at 128 from the end cuts", std::string(72, 'a') + "\x1A" + std::string(127, 'b'),
            std::string(72, 'a')},
           {"1A at 129 from the end is kept", std::string(71, 'a') + "\x1A" + std::string(128, 'b'),
            std::string(71, 'a') + "\x1A" + std::string(128, 'b')},
           {"earlier 1A kept, later one cuts", a50 + "\x1A" + std::string(149, 'b') + "\x1A" + "ccc",
            a50 + "\x1A" + std::string(149, 'b')},
           {"large file", big + "\x1A\x1A", big},
       }) {
    ScratchDir dir;
    WriteFileBytes("S.CFG", c.old_text);
    TextFile f;
    f.Assign("S.CFG");
    f.Append();
    f.WriteLine("NEW");
    // Until Commit the old file is untouched, its 1A included.
    EXPECT_EQ(ReadFileBytes("S.CFG"), c.old_text) << c.what;
    f.Commit();
    EXPECT_EQ(ReadFileBytes("S.CFG"), c.kept + "NEW\r\n") << c.what;
    EXPECT_EQ(ListDir("."), std::vector<std::string>{"S.CFG"}) << c.what;
  }
}

TEST(TextFileTest, WriteFormsAndMisuse) {
  ScratchDir dir;
  TextFile f;
  f.Assign("W.TXT");
  f.Create();
  // The lowest value is written as a difference because 2147483648 does not fit a 32-bit int.
  for (int32_t v : {0, 7, -1, 42, 2147483647, -2147483647 - 1}) {
    f.WriteInt(v);
    f.Write(" ");
  }
  f.WriteLine("end");
  f.WriteLine("");
  // The length is given because the string starts with a NUL; the three bytes must arrive
  // unchanged.
  f.Write(std::string("\0\x1A\xFF", 3));
  f.Commit();
  const std::string written =
      "0 7 -1 42 2147483647 -2147483648 end\r\n\r\n" + std::string("\0\x1A\xFF", 3);
  EXPECT_EQ(ReadFileBytes("W.TXT"), written);
  // Commit closes the file but keeps its name, which lets OpenRead and Create below work without
  // another Assign.
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Name(), "W.TXT");

  // Reading a file being written, writing one being read, and a close of
  // a closed file are run-time errors, not undefined behaviour.
  EXPECT_EQ(RunCommand([&] { f.Close(); }).code, 103);
  EXPECT_EQ(RunCommand([&] { f.ReadLine(); }).code, 103);
  f.OpenRead();
  // Unlike an error while writing, this one leaves the file open, and the Close that follows must
  // succeed.
  EXPECT_EQ(RunCommand([&] { f.Write("x"); }).code, 105);
  f.Close();
  f.Create();
  EXPECT_EQ(RunCommand([&] { f.ReadNumber(); }).code, 104);
  // The error ended the replacement: the file keeps what it had.
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(ReadFileBytes("W.TXT"), written);
  EXPECT_EQ(ListDir("."), std::vector<std::string>{"W.TXT"});
}

}  // namespace
