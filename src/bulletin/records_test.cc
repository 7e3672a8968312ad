// Tests of the BBS record decoders and readers.
#include "bulletin/records.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "testing/host_fault.h"
#include "testing/record_builder.h"
#include "testing/support.h"

namespace {

// Copying through uint8_t turns a char of '\xFF' into 255 whether or not char is signed. The
// decoders take a bare pointer, so the returned vector has to be kept in a variable for as long as
// its data() is read.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// This name hides the global decoder inside the namespace, so the call within needs its leading
// ::. A fresh record on every call means no field can pass a test on a value left from an earlier
// decode; the tests of reuse call the global one instead.
LastOnRecord DecodeLastOn(const uint8_t* bytes) {
  LastOnRecord r;
  ::DecodeLastOn(bytes, r);
  return r;
}
LastCallRecord DecodeLastCall(const uint8_t* bytes) {
  LastCallRecord r;
  ::DecodeLastCall(bytes, r);
  return r;
}
// Fixed to the early layout, with one index given for both index arguments. A call with all five
// arguments still reaches the global function, which is found through the type of the RecordFile
// argument.
LastOnRecord ReadLastOn(RecordFile& f, int16_t index) {
  LastOnRecord r;
  ::ReadLastOn(f, RecordLayout::k1993, index, index, r);
  return r;
}
HistoryRecord ReadTodayHistory(RecordFile& f) { return ::ReadTodayHistory(f, RecordLayout::k1993); }
LastCallRecord ReadLastCall(RecordFile& f, int16_t index) {
  LastCallRecord r;
  ::ReadLastCall(f, index, r);
  return r;
}

// Compares the fields a row takes and leaves r.call out, so the call's node, clocks and counters
// need checks of their own. EXPECT rather than ASSERT lets one failing record show every field
// that differs.
void ExpectFields(const LastOnRecord& r, const LastOnRecord& expected) {
  EXPECT_EQ(r.number, expected.number);
  EXPECT_EQ(r.name, expected.name);
  EXPECT_EQ(r.city, expected.city);
  EXPECT_EQ(r.speed, expected.speed);
  EXPECT_EQ(r.time, expected.time);
  EXPECT_EQ(r.new_user, expected.new_user);
  EXPECT_EQ(r.invisible, expected.invisible);
}

TEST(DecodeLastOn, ReadsEveryFieldAtItsOffset) {
  struct Case {
    LastOnRecord record;
  };
  // The fourth record fills each text field to its last byte: 38, 30, 5 and 10 characters. The
  // new-user byte comes back as stored, 255 and 2 included, unlike the 1.20 layout, where any
  // value but zero reads as 1.
  const Case cases[] = {
      {{1187, "Marla Quickfoot", "Duluth, MN", "28800", "11:52 pm", 1}},
      {{-5, "", "", "", "", 0}},
      {{100000, "N", "P", "300", "1", 255}},
      {{INT32_MIN, std::string(38, 'x'), std::string(30, 'y'), "14400", std::string(10, 't'), 2}},
      {{INT32_MAX, "Name", "Place", "Local", "12:00 am", 1}},
  };
  for (const Case& c : cases) {
    auto bytes = Bytes(LastOnBytes(c.record));
    // An ASSERT, because the decoder gets no length and would read past the end of a shorter
    // buffer.
    ASSERT_EQ(bytes.size(), 92u);
    ExpectFields(DecodeLastOn(bytes.data()), c.record);
  }
}

// The four bytes differ, so any wrong order shows, and the top one, 0x92, has its high bit set, so
// the number must come out negative: 0x92345678 is -1842063752.
TEST(DecodeLastOn, LittleEndianNumberByteByByte) {
  std::string bytes = LastOnBytes({});
  bytes[0] = '\x78';
  bytes[1] = '\x56';
  bytes[2] = '\x34';
  bytes[3] = '\x92';
  auto b = Bytes(bytes);
  EXPECT_EQ(DecodeLastOn(b.data()).number, static_cast<int32_t>(0x92345678u));
}

TEST(DecodeLastOn, DamagedLengthByteStaysInsideItsField) {
  // Each field's length byte says 255; every byte of the record is
  // distinct by position, so text from a neighbour would show.
  std::string bytes(92, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('!' + i);
  for (StringField f : {kLastOnName, kLastOnCity, kLastOnSpeed, kLastOnTime})
    bytes[f.offset] = '\xFF';
  auto b = Bytes(bytes);
  LastOnRecord r = DecodeLastOn(b.data());
  // Each text starts one byte after its length byte and stops at the field's width. The name's
  // length is at 4 and its text at 5 to 42, the city's at 43 and 44 to 73, the speed's at 74 and
  // 75 to 79, the time's at 80 and 81 to 90.
  EXPECT_EQ(r.name, bytes.substr(5, 38));
  EXPECT_EQ(r.city, bytes.substr(44, 30));
  EXPECT_EQ(r.speed, bytes.substr(75, 5));
  EXPECT_EQ(r.time, bytes.substr(81, 10));
}

// The six counts of either layout, each from its own bytes: in the order
// calls, new users, posts, feedback, uploads, downloads.
struct HistoryLayoutCase {
  const char* layout;
  size_t size;   // of a record
  size_t width;  // of a count, little-endian
  HistoryRecord (*decode)(const uint8_t*);
  // Entry i of offsets and of values belongs to the same count, and Counts must list the record's
  // members in this same order.
  size_t offsets[6];
  int32_t values[6];  // unsigned 16 bits early, signed 32 bits in 1.20
};
// The values are picked to show width and sign: 65535 would read as -1 if the early counts were
// signed, and -2 and INT32_MIN would be lost if those of 1.20 were not. 0x0304 and 0x01020304 have
// different bytes, so a swapped order shows.
const HistoryLayoutCase kHistoryLayouts[] = {
    {"early", 45, 2, DecodeHistory, {21, 23, 25, 29, 33, 35}, {1000, 2, 0x0304, 65535, 42, 0}},
    {"1.20", 132, 4, DecodeHistory120, {8, 12, 16, 24, 32, 36}, {1000, 2, 0x01020304, -2, 42, INT32_MIN}},
};

// Gives both layouts one comparable form; the order here is that of HistoryLayoutCase::offsets, so
// a change to one needs the same change to the other.
std::vector<int32_t> Counts(const HistoryRecord& r) {
  return {r.calls, r.new_users, r.posts, r.feedback, r.uploads, r.downloads};
}

TEST(DecodeHistory, EachCountFromItsOwnBytesInBothLayouts) {
  for (const HistoryLayoutCase& c : kHistoryLayouts) {
    SCOPED_TRACE(c.layout);
    // Each value at its offset, every other byte FF: a count that reads a
    // byte it does not own shows.
    std::string bytes(c.size, '\xFF');
    // Writes each value low byte first. The cast to uint32_t comes before the shift so that a
    // negative value such as -2 is taken apart as its bit pattern, FE FF FF FF.
    for (size_t f = 0; f < 6; ++f)
      for (size_t i = 0; i < c.width; ++i)
        bytes[c.offsets[f] + i] = static_cast<char>((static_cast<uint32_t>(c.values[f]) >> (8 * i)) & 0xFF);
    auto b = Bytes(bytes);
    EXPECT_EQ(Counts(c.decode(b.data())), std::vector<int32_t>(std::begin(c.values), std::end(c.values)));
    // Every byte holds its own offset, so a count read one byte off shows.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
    // Bytes made a copy, so the new pattern reaches the decoder only once b is built again.
    b = Bytes(bytes);
    std::vector<int32_t> expected;
    // Works out what each count must be from its place alone. The early calls at 21 take bytes
    // 0x15 and 0x16, which make 0x1615, or 5653.
    for (size_t at : c.offsets) {
      uint32_t v = 0;
      for (size_t i = 0; i < c.width; ++i) v |= static_cast<uint32_t>(at + i) << (8 * i);
      expected.push_back(static_cast<int32_t>(v));
    }
    EXPECT_EQ(Counts(c.decode(b.data())), expected);
  }
}

TEST(DecodeLastCall, FieldsAndDamagedLengths) {
  // A node of 65535 tells an unsigned 16-bit read from a signed one, which would give -1.
  LastCallRecord in{"Iron Range Relay", "Mesabi Net Gateway", 1, 282, 65535, 7};
  auto b = Bytes(LastCallBytes(in));
  ASSERT_EQ(b.size(), 84u);
  LastCallRecord r = DecodeLastCall(b.data());
  EXPECT_EQ(r.system_name, in.system_name);
  EXPECT_EQ(r.second_text, in.second_text);
  EXPECT_EQ(r.zone, 1);
  EXPECT_EQ(r.net, 282);
  EXPECT_EQ(r.node, 65535);
  EXPECT_EQ(r.point, 7);

  // Both length bytes say 200, more than either field holds. S fills only 1 to 30 and T only 32 to
  // 71, with 'a' after them, so a text that runs over its end picks up a foreign character.
  std::string bytes(84, 'a');
  bytes[0] = '\xC8';
  bytes[31] = '\xC8';
  for (size_t i = 1; i < 31; ++i) bytes[i] = 'S';
  for (size_t i = 32; i < 72; ++i) bytes[i] = 'T';
  auto d = Bytes(bytes);
  r = DecodeLastCall(d.data());
  EXPECT_EQ(r.system_name, std::string(30, 'S'));
  EXPECT_EQ(r.second_text, std::string(40, 'T'));
}

LastOnRecord DecodeLastOn120(const std::string& bytes) {
  LastOnRecord r;
  auto b = Bytes(bytes);
  ::DecodeLastOn120(b.data(), r);
  return r;
}

TEST(DecodeLastOn120, ReadsEveryFieldAtItsOffset) {
  struct Case {
    // The stored and shown records differ in type: speed and logon are numbers in the file and
    // become text, and the two flag bytes become 0 or 1 and a bool.
    LastOn120 stored;
    LastOnRecord shown;  // what the rows take
  };
  // A speed of 0 shows as "Local", and any other number, negative ones too, as its digits. A logon
  // of 85920 is 23 * 3600 + 52 * 60, so "23:52". INT32_MIN lies 11648 seconds before a midnight,
  // which leaves 74752 seconds of that day, or "20:45".
  const Case cases[] = {
      {{1187, "Marla Quickfoot", "Duluth, MN", 33600, 85920, 1, 0},
       {1187, "Marla Quickfoot", "Duluth, MN", "33600", "23:52", 1, false}},
      {{12, "Sysop", "Local", 0, 0, 0, 0}, {12, "Sysop", "Local", "Local", "00:00", 0, false}},
      {{-5, "", "", 115200, 59, 255, 1}, {-5, "", "", "115200", "00:00", 1, true}},
      {{100000, "N", "P", -2400, 60, 2, 255}, {100000, "N", "P", "-2400", "00:01", 1, true}},
      {{INT32_MIN, std::string(36, 'x'), std::string(30, 'y'), INT32_MIN, INT32_MIN, 0, 0},
       {INT32_MIN, std::string(36, 'x'), std::string(30, 'y'), "-2147483648", "20:45", 0,
        false}},
      {{INT32_MAX, "Name", "Place", INT32_MAX, INT32_MAX, 0, 0},
       {INT32_MAX, "Name", "Place", "2147483647", "03:14", 0, false}},
  };
  for (const Case& c : cases) {
    std::string bytes = LastOn120Bytes(c.stored);
    ASSERT_EQ(bytes.size(), 128u);
    SCOPED_TRACE(c.stored.name);
    ExpectFields(DecodeLastOn120(bytes), c.shown);
  }
}

TEST(DecodeLastOn120, FieldsAtTheirOffsetsSpelledOut) {
  // Built by hand, not by the builder, which shares the decoder's offsets.
  std::string bytes(128, '\x7E');
  auto put32 = [&](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The literal is split because a hex escape takes every hex digit that follows: "\x05Alice" in
  // one piece would read the A as part of the number.
  bytes.replace(1, 6, "\x05" "Alice");
  bytes.replace(38, 5, "\x04" "Rome");
  put32(69, 4321);
  put32(77, 19200);
  put32(81, 7 * 3600 + 8 * 60);
  // The filler 7E would read as a set flag, so both flags are cleared here to see them off before
  // they are set below.
  bytes[89] = '\0';
  bytes[90] = '\0';
  LastOnRecord r = DecodeLastOn120(bytes);
  ExpectFields(r, {4321, "Alice", "Rome", "19200", "07:08", 0, false});
  bytes[89] = '\x01';
  // A 2 rather than a 1, to show that any non-zero byte marks the caller invisible.
  bytes[90] = '\x02';
  r = DecodeLastOn120(bytes);
  EXPECT_EQ(r.new_user, 1);
  EXPECT_TRUE(r.invisible);
}

// What the sysop's choices and the export take beside the row: the node,
// the user id, both clocks and the call's counters.
TEST(DecodeLastOn120, TheCallAtItsOffsetsSpelledOut) {
  std::string bytes(128, '\x7E');
  // Writes the low n bytes of v at `at`, lowest first, so one helper serves the 16-bit counters
  // and the 32-bit numbers.
  auto put = [&](size_t at, uint32_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  bytes.replace(1, 1, "\x00");
  bytes.replace(38, 1, "\x00");
  bytes[0] = '\x03';
  put(73, 0x01020304, 4);
  put(81, 1700000000, 4);
  put(85, 1700000600, 4);
  const uint16_t counters[] = {1, 2, 300, 4, 0xFFFF, 6};
  // The six counters take two bytes each from 91 to 102, right up to the uploaded kilobytes at
  // 103. The fifth, 0xFFFF, must come back as 65535, so they are unsigned, while the kilobyte
  // totals after them are signed.
  for (size_t i = 0; i < 6; ++i) put(91 + 2 * i, counters[i], 2);
  put(103, 0x7FFFFFFF, 4);
  put(107, 0xFFFFFFFF, 4);
  LastOnRecord r = DecodeLastOn120(bytes);
  EXPECT_EQ(r.call.node, 3);
  EXPECT_EQ(r.call.user_id, 0x01020304);
  EXPECT_EQ(r.call.logon, 1700000000);
  EXPECT_EQ(r.call.logoff, 1700000600);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(r.call.counters[i], counters[i]) << i;
  EXPECT_EQ(r.call.uploaded_kb, INT32_MAX);
  EXPECT_EQ(r.call.downloaded_kb, -1);
  // The early layout holds none of it: a buffer reused keeps nothing.
  auto early = Bytes(LastOnBytes({7, "Early", "Town", "14400", "11:20 pm", 1}));
  ::DecodeLastOn(early.data(), r);
  EXPECT_EQ(r.call.user_id, 0);
  EXPECT_EQ(r.call.logon, 0);
  // This counter held 65535 from the decode before, so a zero here shows that the early decoder
  // clears it.
  EXPECT_EQ(r.call.counters[4], 0);
}

// The early logon time as MergeRepeats reads it: the shapes the BBS
// writes, as seconds after midnight.
TEST(ClockTextSeconds, TheShapesTheBbsWrites) {
  struct Case {
    const char* text;
    int32_t seconds;
  };
  // -1 means the text is no clock time, as 0 is midnight. The m of am or pm may be missing and
  // case does not matter, but minutes need two digits, an hour with pm cannot be 13, and a
  // trailing blank spoils the text.
  const Case cases[] = {
      {"00:00", 0},        {"9:05", 9 * 3600 + 300},   {"23:59:59", 86399},      {"11:52 pm", 23 * 3600 + 52 * 60},
      {"11:52pm", 85920},  {"11:52 p", 85920},         {"12:00 am", 0},          {"12:30 PM", 12 * 3600 + 1800},
      {"1:00 am", 3600},   {"0:30 am", 1800},          {"9:00:30 am", 32430},    {"24:00", -1},
      {"13:00 pm", -1},    {"9:60", -1},               {"9:5", -1},              {"9:05:60", -1},
      {"9:05 xm", -1},     {"9:05 ", -1},              {"", -1},                 {"905", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ClockTextSeconds(c.text), c.seconds) << c.text;
}

TEST(DecodeLastOn120, LogonTimeIsTheClockOfTheSecondsWithNoZone) {
  struct Case {
    int32_t seconds;
    const char* shown;
  };
  // Seconds are dropped, not rounded, so 59 is still "00:00". Times before zero count back from
  // midnight: -61 is 86339 seconds into the day before, or "23:58", where a plain C++ remainder
  // would stay negative.
  const Case cases[] = {
      {0, "00:00"},          {59, "00:00"},           {60, "00:01"},
      {3599, "00:59"},       {3600, "01:00"},         {43200, "12:00"},
      {86340, "23:59"},      {86399, "23:59"},        {86400, "00:00"},
      {1700000000, "22:13"},  // 14 November 2023
      {-1, "23:59"},         {-60, "23:59"},          {-61, "23:58"},
      {-86400, "00:00"},     {-86401, "23:59"},
  };
  for (const Case& c : cases) {
    LastOn120 stored;
    stored.logon = c.seconds;
    EXPECT_EQ(DecodeLastOn120(LastOn120Bytes(stored)).time, c.shown) << c.seconds;
  }
}

TEST(DecodeLastOn120, DamagedLengthBytesStayInsideTheirFields) {
  std::string bytes(128, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('!' + i);
  for (StringField f : {kLastOn120Name, kLastOn120City}) bytes[f.offset] = '\xFF';
  LastOnRecord r = DecodeLastOn120(bytes);
  // The name's text is at 2 to 37 and the city's at 39 to 68, so the byte at 38, the city's
  // length, belongs to neither.
  EXPECT_EQ(r.name, bytes.substr(2, 36));
  EXPECT_EQ(r.city, bytes.substr(39, 30));
}

TEST(DecodeLastOn120, ARecordReusedForTheNextKeepsNothingOfIt) {
  // The run decodes every record into one buffer.
  LastOnRecord r;
  // These bytes are decoded twice, before and after a 1.20 record, so that each decoder has to
  // overwrite what the other left.
  auto early = Bytes(LastOnBytes({7, "Early", "Town", "14400", "11:20 pm", 1}));
  ::DecodeLastOn(early.data(), r);
  auto b = Bytes(LastOn120Bytes({8, "Now", "City", 0, 3600, 0, 1}));
  ::DecodeLastOn120(b.data(), r);
  EXPECT_EQ(r.speed, "Local");
  EXPECT_EQ(r.time, "01:00");
  EXPECT_EQ(r.new_user, 0);
  EXPECT_TRUE(r.invisible);
  ::DecodeLastOn(early.data(), r);
  EXPECT_EQ(r.speed, "14400");
  EXPECT_FALSE(r.invisible);
}

TEST(LayoutOfSizes, OnlyASizeThatFitsTheNewLayoutAloneDecides) {
  using enum RecordLayout;
  struct Case {
    int64_t laston, history;
    RecordLayout layout;
  };
  // A file speaks for a layout only when its size is a whole, non-zero number of that layout's
  // records and not of the other's. 2944 is both 32 * 92 and 23 * 128, and 1980 both 44 * 45 and
  // 15 * 132, so they say nothing. 1.20 needs one file for it and none against; all else is early.
  const Case cases[] = {
      {7 * 92, 2 * 45, k1993},
      {10 * 128, 3 * 132, k120},
      {10 * 128, 1980, k120},      // HISTORY.DAT fits both: LASTON.DAT decides
      {2944, 1980, k1993},         // both fit both
      {2944, 10 * 132, k120},      // LASTON.DAT fits both: HISTORY.DAT decides
      {2944, 30 * 45, k1993},
      {10 * 128, 30 * 45, k1993},  // the two disagree
      {7 * 92, 10 * 132, k1993},
      {10 * 128, 0, k120},         // an empty HISTORY.DAT fits nothing
      {0, 10 * 132, k120},
      {0, 0, k1993},
      {10 * 128 + 1, 10 * 132 + 1, k1993},  // damaged: neither fits anything
      {10 * 128, 10 * 132 + 7, k120},
      {7 * 92 + 5, 2 * 45, k1993},
      {128, 132, k120},
      {92, 45, k1993},
      {92 * 128, 45 * 132, k1993},
      {-1, -1, k1993},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LayoutOfSizes(c.laston, c.history), c.layout) << c.laston << " " << c.history;
}

// GoogleTest makes a new fixture for each test, so each one gets its own ScratchDir and finds no
// file left by another.
class RecordFileTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(RecordFileTest, ReadLastOnByIndexAndPastTheEnds) {
  WriteFileBytes("LASTON.DAT", LastOnFile({{10, "Zero", "", "", "", 0},
                                           {11, "One", "", "", "", 0},
                                           {12, "Two", "", "", "", 0}}));
  RecordFile f;
  f.Assign("LASTON.DAT");
  f.Open(kLastOnSize);
  // Read out of order on purpose: each read has to seek to its own record rather than go on from
  // where the last one stopped.
  EXPECT_EQ(ReadLastOn(f, 2).name, "Two");
  EXPECT_EQ(ReadLastOn(f, 0).name, "Zero");
  EXPECT_EQ(ReadLastOn(f, 1).number, 11);
  // Index 3 is the first past the three records; the others are a negative index and both ends of
  // int16_t, where a careless offset would overflow or land before the file.
  for (int16_t index : {int16_t{3}, int16_t{-1}, int16_t{32767}, int16_t{-32768}}) {
    Ending e = RunCommand([&] { ReadLastOn(f, index); });
    EXPECT_EQ(e.kind, Ending::kRunError) << index;
    EXPECT_EQ(e.code, 100) << index;
  }
}

// The layout is chosen from the sizes of the files as opened; the records
// are then read from those same files, even when the BBS has made
// LASTON.DAT anew in between.
TEST_F(RecordFileTest, ARecordSizeChosenLaterReadsTheFileAsOpened) {
  WriteFileBytes("LASTON.DAT", LastOn120File({{10, "Then", "", 0, 0, 0, 0}}));
  RecordFile f;
  f.Assign("LASTON.DAT");
  f.Open(kLastOnSize);
  EXPECT_EQ(f.SizeInBytes(), 128);
  WriteFileBytes("NEW.DAT", "");
  // The rename puts an empty file under the old name, while the open handle keeps the old file's
  // bytes. Had anything opened LASTON.DAT by name again, the reads below would find no record.
  ASSERT_EQ(::rename("NEW.DAT", "LASTON.DAT"), 0);
  f.UseRecordSize(kLastOn120Size);
  LastOnRecord r;
  ReadLastOn(f, RecordLayout::k120, 0, 0, r);
  EXPECT_EQ(r.name, "Then");
  std::vector<LastOnRecord> callers;
  // The 128 is the size taken at opening, which bounds the search. Six callers are asked for and
  // the file holds one, so the list comes back shorter and is no error.
  ReadNewestCallers(f, 128, 6, callers);
  ASSERT_EQ(callers.size(), 1u);
  EXPECT_EQ(callers[0].number, 10);
}

TEST_F(RecordFileTest, ReadLastCallSingleRecordFailsAtIndexOne) {
  WriteFileBytes("LASTCALL.FD", LastCallFile({{"In", "Box", 1, 2, 3, 4}}));
  RecordFile f;
  f.Assign("LASTCALL.FD");
  f.Open(kLastCallSize);
  Ending e = RunCommand([&] { ReadLastCall(f, 1); });
  EXPECT_EQ(e.code, 100);
  // Read after the failure, so a read past the end must leave the file open and usable.
  EXPECT_EQ(ReadLastCall(f, 0).second_text, "Box");
}

// Only calls varies, so it tells which day was read; the other counts differ from each other so
// that a mix-up would show.
HistoryRecord Day(uint16_t calls) { return {calls, 1, 2, 3, 4, 5}; }

TEST_F(RecordFileTest, CurrentLayoutReadsByIndexPastTheEndsAndTodayLast) {
  WriteFileBytes("LASTON.DAT", LastOn120File({{10, "Zero", "", 0, 0, 0, 0},
                                              {11, "One", "", 2400, 0, 0, 0},
                                              {12, "Two", "", 0, 0, 0, 0}}));
  RecordFile f;
  f.Assign("LASTON.DAT");
  f.Open(kLastOn120Size);
  LastOnRecord r;
  ReadLastOn(f, RecordLayout::k120, 2, 2, r);
  EXPECT_EQ(r.name, "Two");
  ReadLastOn(f, RecordLayout::k120, 1, 1, r);
  EXPECT_EQ(r.speed, "2400");
  EXPECT_EQ(r.number, 11);
  for (int16_t index : {int16_t{3}, int16_t{-1}, int16_t{32767}, int16_t{-32768}}) {
    Ending e = RunCommand([&] { ReadLastOn(f, RecordLayout::k120, index, index, r); });
    EXPECT_EQ(e.code, 100) << index;
  }

  // The last day's -3 and 70000 fit only signed 32-bit counts, so a read in the early width could
  // not return them.
  std::string days = History120File({Day(1), Day(2), {-3, 0, 0, 0, 0, 70000}});
  for (size_t length = 0; length <= days.size(); ++length) {
    WriteFileBytes("HISTORY.DAT", days.substr(0, length));
    RecordFile h;
    h.Assign("HISTORY.DAT");
    h.Open(kHistory120Size);
    // Only a non-empty run of whole records has a today: 132 bytes give day 1, 264 day 2 and all
    // 396 the -3. At 200 bytes there is one whole record and 68 bytes more, and the read must end
    // with 100 rather than fall back on day 1.
    if (length > 0 && length % kHistory120Size == 0) {
      HistoryRecord today = ReadTodayHistory(h, RecordLayout::k120);
      EXPECT_EQ(today.calls, length == days.size() ? -3 : static_cast<int>(length / 132)) << length;
      EXPECT_FALSE(h.IsOpen());
      continue;
    }
    Ending e = RunCommand([&] { ReadTodayHistory(h, RecordLayout::k120); });
    EXPECT_EQ(e.kind, Ending::kRunError) << length;
    EXPECT_EQ(e.code, 100) << length;
  }
}

TEST_F(RecordFileTest, TodayIsTheLastRecordAndTheFileIsClosed) {
  for (size_t days : {1u, 2u, 7u}) {
    std::vector<HistoryRecord> records;
    for (size_t i = 0; i < days; ++i) records.push_back(Day(static_cast<uint16_t>(100 + i)));
    WriteFileBytes("HISTORY.DAT", HistoryFile(records));
    RecordFile f;
    f.Assign("HISTORY.DAT");
    f.Open(kHistorySize);
    HistoryRecord today = ReadTodayHistory(f);
    // The days count up from 100, so with 7 of them the last holds 106 and the first, 100, would
    // be told apart.
    EXPECT_EQ(today.calls, 100 + days - 1) << days;
    EXPECT_EQ(today.downloads, 5);
    EXPECT_FALSE(f.IsOpen());
  }
}

TEST_F(RecordFileTest, EmptyOrPartialHistoryFailsWith100AtEveryLength) {
  std::string two = HistoryFile({Day(1), Day(2), Day(3)});
  for (size_t length = 0; length < two.size(); ++length) {
    // 45 and 90 bytes are whole records and would succeed; every other length below the full 135
    // has to fail.
    if (length > 0 && length % kHistorySize == 0) continue;
    WriteFileBytes("HISTORY.DAT", two.substr(0, length));
    RecordFile f;
    f.Assign("HISTORY.DAT");
    f.Open(kHistorySize);
    Ending e = RunCommand([&] { ReadTodayHistory(f); });
    EXPECT_EQ(e.kind, Ending::kRunError) << length;
    EXPECT_EQ(e.code, 100) << length;
  }
}

TEST_F(RecordFileTest, TodayReadsOnlyTheLastRecordOfALongHistory) {
  std::vector<HistoryRecord> records(20000, Day(1));
  // All the other days say 1, so 999 can come only from the last record.
  records.back() = Day(999);
  WriteFileBytes("HISTORY.DAT", HistoryFile(records));
  RecordFile f;
  f.Assign("HISTORY.DAT");
  f.Open(kHistorySize);
  HostFault fault;
  HistoryRecord today = ReadTodayHistory(f);
  EXPECT_EQ(today.calls, 999);
  // 900 000 bytes; one buffered read of the tail, never a scan.
  EXPECT_LE(fault.Count(HostCall::kRead), 2);
}

}  // namespace
