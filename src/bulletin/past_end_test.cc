// Reads past the end of the BBS files say which file, how many records it
// holds, and what asked for which record: CallerCount, a mail line, today's
// statistics; in both layouts, with the code 100 and the read's own place.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>

#include <gtest/gtest.h>

#include "bulletin/records.h"
#include "files/past_end.h"
#include "testing/record_builder.h"
#include "testing/support.h"

namespace {

// Record files built from readable tables: `records` whole ones of the
// layout and `extra` bytes of a partial one.
std::string Records(size_t count, size_t size, size_t extra) {
  // The reads under test fail on the size alone, so one repeated byte will do as content.
  // Records(10, 92, 40) gives 960 bytes: ten whole records and 40 bytes of an eleventh.
  return std::string(count * size + extra, '\x42');
}

// One row of the table: the file to write, the record size to open it with, the read that must
// fail and the wording expected of it. Rows are filled by position, so the order of the fields
// matters.
struct ReadCase {
  const char* name;
  const char* file;
  // Must be the size of the layout that the row's read uses, since the file is opened with it
  // before the read runs.
  size_t record_size;
  std::string bytes;
  std::function<void(RecordFile&)> read;
  const char* reason;  // after "PATH "
};

// GoogleTest finds this by argument type and prints the case's name when a test fails, in place of
// a dump of the object's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The lambdas below turn a row's numbers into a function that does the read later, on a file the
// test has opened. They capture by value because the returned function outlives the call that made
// it.
std::vector<ReadCase> ReadCases() {
  // caller_count is where the run of callers starts and index the record being read. They are
  // equal for the first read; 6 and 4 put the read in the middle of a run that counts down from 6.
  auto laston = [](int16_t caller_count, int16_t index) {
    return [=](RecordFile& f) {
      LastOnRecord r;
      ReadLastOn(f, RecordLayout::k1993, caller_count, index, r);
    };
  };
  // Passes the one number as both start and index, so these rows cover only the first read of a
  // run.
  auto laston120 = [](int16_t caller_count) {
    return [=](RecordFile& f) {
      LastOnRecord r;
      ReadLastOn(f, RecordLayout::k120, caller_count, caller_count, r);
    };
  };
  // Index 0 is the inbound call and 1 the outbound one, and the expected text names the mail line
  // accordingly.
  auto lastcall = [](int16_t index) {
    return [=](RecordFile& f) {
      LastCallRecord r;
      ReadLastCall(f, index, r);
    };
  };
  // Takes no index, because the read works out the last record from the file's size. A partial
  // record counts as the last: 3 whole ones and 44 bytes make it ask for record 3.
  auto today = [](RecordLayout layout) {
    return [=](RecordFile& f) { ReadTodayHistory(f, layout); };
  };
  // Records count from 0 and ordinals from 1, so ten records are 0 to 9 and record 10 is the 11th;
  // a negative index gets no ordinal. "is empty" is kept for a file of no bytes, while 83 bytes of
  // an 84-byte record are "0 records and 83 bytes left over". The sizes are written out as numbers
  // in both the bytes and the wording, so a changed record size shows up here.
  return {
      {"CallerCount one beyond", "LASTON.DAT", kLastOnSize, Records(10, 92, 0), laston(10, 10),
       "holds 10 records; CallerCount 10 asks for record 10, the 11th"},
      {"one record", "LASTON.DAT", kLastOnSize, Records(1, 92, 0), laston(6, 6),
       "holds 1 record; CallerCount 6 asks for record 6, the 7th"},
      {"an empty LASTON.DAT", "LASTON.DAT", kLastOnSize, "", laston(0, 0),
       "is empty; CallerCount 0 asks for record 0, the 1st"},
      {"CallerCount far beyond", "LASTON.DAT", kLastOnSize, Records(3, 92, 0), laston(22, 22),
       "holds 3 records; CallerCount 22 asks for record 22, the 23rd"},
      {"a negative CallerCount", "LASTON.DAT", kLastOnSize, Records(10, 92, 0), laston(-1, -1),
       "holds 10 records; CallerCount -1 asks for record -1, but the first record is record 0"},
      {"the lowest CallerCount", "LASTON.DAT", kLastOnSize, Records(1, 92, 0),
       laston(-32768, -32768),
       "holds 1 record; CallerCount -32768 asks for record -32768, but the first record is "
       "record 0"},
      {"a partial last caller", "LASTON.DAT", kLastOnSize, Records(10, 92, 40), laston(10, 10),
       "holds 10 records and 40 bytes left over (a record is 92 bytes); CallerCount 10 asks "
       "for record 10, the 11th"},
      {"a file cut short during the run", "LASTON.DAT", kLastOnSize, Records(3, 92, 0),
       laston(6, 4),
       "holds 3 records; CallerCount 6 asks for records 6 down to 0, and so for record 4, the "
       "5th"},
      {"current callers", "LASTON.DAT", kLastOn120Size, Records(10, 128, 0), laston120(12),
       "holds 10 records; CallerCount 12 asks for record 12, the 13th"},
      {"a partial current caller", "LASTON.DAT", kLastOn120Size, Records(2, 128, 92),
       laston120(2),
       "holds 2 records and 92 bytes left over (a record is 128 bytes); CallerCount 2 asks "
       "for record 2, the 3rd"},
      {"the outbound mail line", "LASTCALL.FD", kLastCallSize, Records(1, 84, 0), lastcall(1),
       "holds 1 record; the To: mail line (the last outbound call) asks for record 1, the 2nd"},
      {"the outbound mail line of an empty file", "LASTCALL.FD", kLastCallSize, "", lastcall(1),
       "is empty; the To: mail line (the last outbound call) asks for record 1, the 2nd"},
      {"the inbound mail line", "LASTCALL.FD", kLastCallSize, "", lastcall(0),
       "is empty; the From: mail line (the last inbound call) asks for record 0, the 1st"},
      {"a partial inbound call", "LASTCALL.FD", kLastCallSize, Records(0, 84, 83), lastcall(0),
       "holds 0 records and 83 bytes left over (a record is 84 bytes); the From: mail line "
       "(the last inbound call) asks for record 0, the 1st"},
      {"an empty HISTORY.DAT", "HISTORY.DAT", kHistorySize, "", today(RecordLayout::k1993),
       "is empty; today's statistics ask for its last record, and there is none"},
      {"a partial last day", "HISTORY.DAT", kHistorySize, Records(3, 45, 44),
       today(RecordLayout::k1993),
       "holds 3 records and 44 bytes left over (a record is 45 bytes); today's statistics ask "
       "for its last record, record 3, the 4th"},
      {"less than one day", "HISTORY.DAT", kHistorySize, Records(0, 45, 1),
       today(RecordLayout::k1993),
       "holds 0 records and 1 byte left over (a record is 45 bytes); today's statistics ask "
       "for its last record, record 0, the 1st"},
      {"an empty current HISTORY.DAT", "HISTORY.DAT", kHistory120Size, "",
       today(RecordLayout::k120),
       "is empty; today's statistics ask for its last record, and there is none"},
      {"a partial current day", "HISTORY.DAT", kHistory120Size, Records(11, 132, 131),
       today(RecordLayout::k120),
       "holds 11 records and 131 bytes left over (a record is 132 bytes); today's statistics "
       "ask for its last record, record 11, the 12th"},
  };
}

class PastEndReadTest : public ::testing::TestWithParam<ReadCase> {};

// Only the read runs inside RunCommand, which hands back how it ended; the file is written and
// opened beforehand, so the ending checked is the read's own.
TEST_P(PastEndReadTest, NamesTheFileItsRecordsAndWhatAskedForWhich) {
  const ReadCase& c = GetParam();
  // Comes before any file is made, because the relative paths below are expected to lie in this
  // directory.
  ScratchDir dir;
  ASSERT_EQ(mkdir("DATA", 0777), 0);
  WriteFileBytes(std::string("DATA/") + c.file, c.bytes);
  RecordFile f;
  // The path is given with a backslash, yet the detail checked below has a forward slash: the
  // message shows the path as it is on disk.
  f.Assign(std::string("DATA\\") + c.file);
  f.Open(c.record_size);
  Ending e = RunCommand([&] { c.read(f); });
  EXPECT_EQ(e.kind, Ending::kRunError);
  EXPECT_EQ(e.code, 100);
  // The slash operator binds tighter than plus, so the directory is joined to "DATA/" first and
  // the rest is appended as text.
  EXPECT_EQ(e.detail, dir / "DATA/" + c.file + " " + c.reason);
}

// Test names may hold only letters, digits and underscores and must be unique, so other characters
// become underscores: "an empty LASTON.DAT" turns into an_empty_LASTON_DAT. Two rows whose names
// differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Cases, PastEndReadTest, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<ReadCase>& param) {
                           std::string name;
                           // The copy into a string gives the loop a range to walk, which a plain
                           // character pointer is not.
                           for (char ch : std::string(param.param.name))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// A file cut short after its size was taken: the read says what it found.
TEST(PastEndTest, AFileCutShortSinceItsSizeWasTakenIsCountedAsTheReadFoundIt) {
  ScratchDir dir;
  WriteFileBytes("LASTON.DAT", Records(10, 92, 0));
  RecordFile f;
  f.Assign("LASTON.DAT");
  f.Open(kLastOnSize);
  // Cuts the file by its path while f holds it open, from 920 bytes to 467: five whole records and
  // 7 bytes.
  ASSERT_EQ(truncate("LASTON.DAT", 5 * 92 + 7), 0);
  ShortRead seen;
  // Record 9 was the last one when the file was opened and now lies beyond its end, so a size
  // remembered from Open would give the wrong count.
  f.Seek(9);
  EXPECT_EQ(f.ReadOrShortRead(seen), nullptr);
  EXPECT_EQ(seen.file_bytes, 5 * 92 + 7);
  EXPECT_EQ(seen.record, 9);
  EXPECT_EQ(seen.record_size, kLastOnSize);
  // A whole record still reads, and the index moves on with each read.
  f.Seek(3);
  EXPECT_NE(f.ReadOrShortRead(seen), nullptr);
  EXPECT_NE(f.ReadOrShortRead(seen), nullptr);
  EXPECT_EQ(f.ReadOrShortRead(seen), nullptr);
  EXPECT_EQ(seen.record, 5);
  EXPECT_EQ(seen.file_bytes, 5 * 92 + 7);
}

// The failure stands where the read was, as every failing call's does.
TEST(PastEndTest, TheRunTimeErrorIsPlacedAtTheRead) {
  ScratchDir dir;
  WriteFileBytes("LASTON.DAT", Records(1, 92, 0));
  RecordFile f;
  f.Assign("LASTON.DAT");
  f.Open(kLastOnSize);
  // The file's only record is record 0, so this is the first position past the end.
  f.Seek(1);
  ShortRead seen;
  // The place is taken on the line of the read itself and handed to it, so that the test has the
  // same place to compare with.
  const Where read = Where::current(); ASSERT_EQ(f.ReadOrShortRead(seen, read), nullptr);
  // The error is raised on a later line than the read, and the place expected is still the read's,
  // carried over in seen.
  Ending e = RunCommand([&] { RunErrorPastEnd(f, seen, "CallerCount 1 asks for record 1"); });
  EXPECT_EQ(e.code, 100);
  EXPECT_EQ(e.message, RunErrorMessage(100, PlaceOf(read)));
  // The caller gives only the part about what was asked; the path and the count of records are put
  // in front of it.
  EXPECT_EQ(e.detail, dir / "LASTON.DAT holds 1 record; CallerCount 1 asks for record 1");
}

}  // namespace
