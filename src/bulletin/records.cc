// Decoding and reading the BBS's records.
#include "bulletin/records.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int32_t I32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(v);
}

// The whole span is copied, a fixed size the compiler turns into a few
// moves; the bytes past the length are never shown.
template <size_t N>
void ShortString(const uint8_t* record, StringField field, FieldText<N>& into) {
  const uint8_t* p = record + field.offset;
  into.length = static_cast<uint8_t>(std::min<size_t>(p[0], N - 1));
  std::memcpy(into.chars, p + 1, N - 1);
}

}  // namespace

void DecodeLastOn(const uint8_t* bytes, LastOnRecord& r) {
  r.number = I32(bytes);
  ShortString(bytes, kLastOnName, r.name);
  ShortString(bytes, kLastOnCity, r.city);
  ShortString(bytes, kLastOnSpeed, r.speed);
  ShortString(bytes, kLastOnTime, r.time);
  r.new_user = bytes[kLastOnNewUser];
}

HistoryRecord DecodeHistory(const uint8_t* bytes) {
  HistoryRecord r;
  r.calls = U16(bytes + 21);
  r.new_users = U16(bytes + 23);
  r.posts = U16(bytes + 25);
  r.feedback = U16(bytes + 29);
  r.uploads = U16(bytes + 33);
  r.downloads = U16(bytes + 35);
  return r;
}

void DecodeLastCall(const uint8_t* bytes, LastCallRecord& r) {
  ShortString(bytes, kLastCallSystem, r.system_name);
  ShortString(bytes, kLastCallSecond, r.second_text);
  r.zone = U16(bytes + 72);
  r.net = U16(bytes + 74);
  r.node = U16(bytes + 76);
  r.point = U16(bytes + 78);
}

void ReadLastOn(RecordFile& laston, int16_t index, LastOnRecord& buffer) {
  laston.Seek(index);
  DecodeLastOn(laston.ReadInPlace(), buffer);
}

void ReadLastCall(RecordFile& lastcall, int16_t index, LastCallRecord& buffer) {
  uint8_t buf[kLastCallSize];
  lastcall.Seek(index);
  lastcall.Read(buf);
  DecodeLastCall(buf, buffer);
}

HistoryRecord ReadTodayHistory(RecordFile& history) {
  uint8_t buf[kHistorySize];
  int64_t size = history.SizeInBytes();
  int64_t whole = size / static_cast<int64_t>(kHistorySize);
  // An empty file or a partial last record: the read of the first record
  // that is not whole fails as the scan's would. Should the BBS have grown
  // the file meanwhile, that record is whole now and is the latest one.
  bool complete = whole > 0 && size % static_cast<int64_t>(kHistorySize) == 0;
  history.Seek(complete ? whole - 1 : whole);
  history.Read(buf);
  history.Close();
  return DecodeHistory(buf);
}
