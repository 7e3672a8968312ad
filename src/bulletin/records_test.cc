// Tests of the BBS record decoders and readers.
#include "bulletin/records.h"

#include <gtest/gtest.h>

#include "bulletin/record_builder.h"
#include "shell/host_fault.h"
#include "shell/test_support.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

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
LastOnRecord ReadLastOn(RecordFile& f, int16_t index) {
  LastOnRecord r;
  ::ReadLastOn(f, index, r);
  return r;
}
LastCallRecord ReadLastCall(RecordFile& f, int16_t index) {
  LastCallRecord r;
  ::ReadLastCall(f, index, r);
  return r;
}

TEST(DecodeLastOn, ReadsEveryFieldAtItsOffset) {
  struct Case {
    LastOnRecord record;
  };
  const Case cases[] = {
      {{1187, "Marla Quickfoot", "Duluth, MN", "28800", "11:52 pm", 1}},
      {{-5, "", "", "", "", 0}},
      {{100000, "N", "P", "300", "1", 255}},
      {{INT32_MIN, std::string(38, 'x'), std::string(30, 'y'), "14400", std::string(10, 't'), 2}},
      {{INT32_MAX, "Name", "Place", "Local", "12:00 am", 1}},
  };
  for (const Case& c : cases) {
    auto bytes = Bytes(LastOnBytes(c.record));
    ASSERT_EQ(bytes.size(), 92u);
    LastOnRecord r = DecodeLastOn(bytes.data());
    EXPECT_EQ(r.number, c.record.number);
    EXPECT_EQ(r.name, c.record.name);
    EXPECT_EQ(r.city, c.record.city);
    EXPECT_EQ(r.speed, c.record.speed);
    EXPECT_EQ(r.time, c.record.time);
    EXPECT_EQ(r.new_user, c.record.new_user);
  }
}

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
  EXPECT_EQ(r.name, bytes.substr(5, 38));
  EXPECT_EQ(r.city, bytes.substr(44, 30));
  EXPECT_EQ(r.speed, bytes.substr(75, 5));
  EXPECT_EQ(r.time, bytes.substr(81, 10));
}

TEST(DecodeHistory, CountersAtTheirOffsetsOnly) {
  std::string bytes(45, '\xFF');
  const struct {
    size_t offset;
    uint16_t value;
  } fields[] = {{21, 1000}, {23, 2}, {25, 0x0304}, {29, 65535}, {33, 42}, {35, 0}};
  for (auto f : fields) {
    bytes[f.offset] = static_cast<char>(f.value & 0xFF);
    bytes[f.offset + 1] = static_cast<char>(f.value >> 8);
  }
  auto b = Bytes(bytes);
  HistoryRecord r = DecodeHistory(b.data());
  EXPECT_EQ(r.calls, 1000);
  EXPECT_EQ(r.new_users, 2);
  EXPECT_EQ(r.posts, 0x0304);
  EXPECT_EQ(r.feedback, 65535);
  EXPECT_EQ(r.uploads, 42);
  EXPECT_EQ(r.downloads, 0);
}

TEST(DecodeLastCall, FieldsAndDamagedLengths) {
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
  EXPECT_EQ(ReadLastOn(f, 2).name, "Two");
  EXPECT_EQ(ReadLastOn(f, 0).name, "Zero");
  EXPECT_EQ(ReadLastOn(f, 1).number, 11);
  for (int16_t index : {int16_t{3}, int16_t{-1}, int16_t{32767}, int16_t{-32768}}) {
    Ending e = RunCommand([&] { ReadLastOn(f, index); });
    EXPECT_EQ(e.kind, Ending::kRunError) << index;
    EXPECT_EQ(e.code, 100) << index;
  }
}

TEST_F(RecordFileTest, ReadLastCallSingleRecordFailsAtIndexOne) {
  WriteFileBytes("LASTCALL.FD", LastCallFile({{"In", "Box", 1, 2, 3, 4}}));
  RecordFile f;
  f.Assign("LASTCALL.FD");
  f.Open(kLastCallSize);
  Ending e = RunCommand([&] { ReadLastCall(f, 1); });
  EXPECT_EQ(e.code, 100);
  EXPECT_EQ(ReadLastCall(f, 0).second_text, "Box");
}

HistoryRecord Day(uint16_t calls) { return {calls, 1, 2, 3, 4, 5}; }

TEST_F(RecordFileTest, TodayIsTheLastRecordAndTheFileIsClosed) {
  for (size_t days : {1u, 2u, 7u}) {
    std::vector<HistoryRecord> records;
    for (size_t i = 0; i < days; ++i) records.push_back(Day(static_cast<uint16_t>(100 + i)));
    WriteFileBytes("HISTORY.DAT", HistoryFile(records));
    RecordFile f;
    f.Assign("HISTORY.DAT");
    f.Open(kHistorySize);
    HistoryRecord today = ReadTodayHistory(f);
    EXPECT_EQ(today.calls, 100 + days - 1) << days;
    EXPECT_EQ(today.downloads, 5);
    EXPECT_FALSE(f.IsOpen());
  }
}

TEST_F(RecordFileTest, EmptyOrPartialHistoryFailsWith100AtEveryLength) {
  std::string two = HistoryFile({Day(1), Day(2), Day(3)});
  for (size_t length = 0; length < two.size(); ++length) {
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
