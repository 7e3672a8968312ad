// Record files: reads in both directions, a read past the end at every
// length, seeks.
#include "files/record.h"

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

// Checks RecordFile on files whose records carry their own number, so that a read from the wrong
// place shows in the bytes. Each test writes a file, assigns its name, opens it with a record
// size, then seeks and reads. Reads expected to fail go through RunCommand, which hands back the
// ending's code and detail for comparison.
std::string Records(int count, size_t size) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string rec(size, static_cast<char>('A' + i % 26));
    // The number goes in low byte first, so records need at least two bytes: 2999 is stored as B7
    // 0B.
    rec[0] = static_cast<char>(i & 0xFF);
    rec[1] = static_cast<char>(i >> 8);
    bytes += rec;
  }
  return bytes;
}

int RecordNumber(const uint8_t* rec) { return rec[0] | rec[1] << 8; }

TEST(RecordFilesTest, RecordsReadInBothDirectionsInLargeBlocks) {
  ScratchDir dir;
  constexpr int kCount = 3000;
  WriteFileBytes("LASTON.DAT", Records(kCount, 92));
  RecordFile r;
  r.Assign("laston.dat");
  uint8_t rec[92];
  {
    HostFault fault;
    r.Open(92);
    EXPECT_EQ(r.SizeInBytes(), 92 * kCount);
    for (int i = kCount - 1; i >= 0; --i) {
      r.Seek(i);
      // Every other record read in place, from the file's own buffer.
      const uint8_t* got = rec;
      if (i % 2) {
        got = r.ReadInPlace();
      } else {
        r.Read(rec);
      }
      ASSERT_EQ(RecordNumber(got), i);
      ASSERT_EQ(got[91], 'A' + i % 26);
    }
    // 3000 records in at most 10 host reads means a block must also serve records before the one
    // asked for.
    EXPECT_LE(fault.Count(HostCall::kRead), 10);
  }
  {
    HostFault fault;
    // Reading record 0 last left the position at record 1.
    r.Seek(0);
    int i = 0;
    do {
      r.Read(rec);
      ASSERT_EQ(RecordNumber(rec), i);
      ++i;
    } while (!r.AtEnd());
    EXPECT_EQ(i, kCount);
    // AtEnd runs after every record, so counting fstat too keeps it from asking the host each
    // time.
    EXPECT_LE(fault.Count(HostCall::kRead) + fault.Count(HostCall::kFstat), 10);
  }
  r.Close();
  EXPECT_FALSE(r.IsOpen());
}

TEST(RecordFilesTest, RecordReadPastTheEndAtEveryLength) {
  ScratchDir dir;
  constexpr size_t kSize = 45;
  std::string all = Records(3, kSize);
  for (size_t length = 0; length <= all.size(); ++length) {
    WriteFileBytes("HISTORY.DAT", all.substr(0, length));
    RecordFile r;
    r.Assign("HISTORY.DAT");
    r.Open(kSize);
    size_t whole = length / kSize;
    uint8_t rec[kSize];
    for (size_t i = 0; i < whole; ++i) {
      r.Seek(static_cast<int64_t>(i));
      r.Read(rec);
      EXPECT_EQ(RecordNumber(rec), static_cast<int>(i));
    }
    // At length 100 two records are read and the position is 90, short of the end; at 90 it is
    // exactly the end.
    EXPECT_EQ(r.AtEnd(), length % kSize == 0) << length;
    Ending e = RunCommand([&] {
      r.Seek(static_cast<int64_t>(whole));
      r.Read(rec);
    });
    EXPECT_EQ(e.code, 100) << length;
    EXPECT_EQ(e.detail.rfind(dir / "HISTORY.DAT: ", 0), 0u);
    e = RunCommand([&] {
      // Seeks again so that this read starts from the same place, whatever the failed one did to
      // the position.
      r.Seek(static_cast<int64_t>(whole));
      r.ReadInPlace();
    });
    EXPECT_EQ(e.code, 100) << length;
  }
}

TEST(RecordFilesTest, RecordSeeksNeverFailButTheReadAfterThemDoes) {
  ScratchDir dir;
  WriteFileBytes("LASTCALL.FD", Records(2, 84));
  RecordFile r;
  r.Assign("LASTCALL.FD");
  r.Open(84);
  uint8_t rec[84];
  // Times 84, the last two overflow: Seek turns them into INT64_MAX and -1.
  for (int64_t record : {int64_t{-1}, int64_t{-32768}, int64_t{2}, int64_t{65535},
                         int64_t{INT64_MAX}, int64_t{INT64_MIN}}) {
    r.Seek(record);
    EXPECT_EQ(RunCommand([&] { r.Read(rec); }).code, 100) << record;
    // A negative position is before the end, though reading there fails.
    EXPECT_EQ(r.AtEnd(), record >= 2) << record;
  }
  r.Seek(1);
  r.Read(rec);
  EXPECT_EQ(RecordNumber(rec), 1);
  EXPECT_TRUE(r.AtEnd());

  // The mail front end adds a record while the file is open.
  WriteFileBytes("LASTCALL.FD", Records(3, 84));
  // The position is still 168, but the file now has 252 bytes, so the size must be looked at
  // afresh.
  EXPECT_FALSE(r.AtEnd());
  r.Read(rec);
  EXPECT_EQ(RecordNumber(rec), 2);

  // Opening again restarts the file.
  r.Open(84);
  r.Read(rec);
  EXPECT_EQ(RecordNumber(rec), 0);
  r.Close();
  EXPECT_EQ(RunCommand([&] { r.Read(rec); }).code, 103);
}

}  // namespace
