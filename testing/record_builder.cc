// Encoders of the BBS's records, the inverse of the decoders.
#include "testing/record_builder.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The low 16 bits, as the early layout holds a count.
void PutU16(std::string& out, size_t at, int64_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void PutI32(std::string& out, size_t at, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

template <typename Record, typename Encode>
std::string Concatenated(const std::vector<Record>& records, Encode encode) {
  std::string out;
  for (const auto& r : records) out += encode(r, 0xEE);
  return out;
}

void PutString(std::string& out, StringField field, std::string_view text) {
  size_t length = std::min(text.size(), field.span - 1);
  out[field.offset] = static_cast<char>(length);
  out.replace(field.offset + 1, length, text.data(), length);
}

}  // namespace

std::string LastOnBytes(const LastOnRecord& r, uint8_t filler) {
  std::string out(kLastOnSize, static_cast<char>(filler));
  PutI32(out, 0, r.number);
  PutString(out, kLastOnName, r.name);
  PutString(out, kLastOnCity, r.city);
  PutString(out, kLastOnSpeed, r.speed);
  PutString(out, kLastOnTime, r.time);
  out[kLastOnNewUser] = static_cast<char>(r.new_user);
  return out;
}

std::string HistoryBytes(const HistoryRecord& r, uint8_t filler) {
  std::string out(kHistorySize, static_cast<char>(filler));
  for (size_t i = 0; i < std::size(kHistoryCounts); ++i)
    PutU16(out, kHistoryCountOffsets[i], r.*kHistoryCounts[i]);
  return out;
}

std::string LastCallBytes(const LastCallRecord& r, uint8_t filler) {
  std::string out(kLastCallSize, static_cast<char>(filler));
  PutString(out, kLastCallSystem, r.system_name);
  PutString(out, kLastCallSecond, r.second_text);
  PutU16(out, 72, r.zone);
  PutU16(out, 74, r.net);
  PutU16(out, 76, r.node);
  PutU16(out, 78, r.point);
  return out;
}

std::string LastOn120Bytes(const LastOn120& r, uint8_t filler) {
  std::string out(kLastOn120Size, static_cast<char>(filler));
  PutString(out, kLastOn120Name, r.name);
  PutString(out, kLastOn120City, r.city);
  PutI32(out, kLastOn120Number, r.number);
  PutI32(out, kLastOn120Speed, r.speed);
  PutI32(out, kLastOn120Logon, r.logon);
  out[kLastOn120NewUser] = static_cast<char>(r.new_user);
  out[kLastOn120Invisible] = static_cast<char>(r.invisible);
  out[kLastOn120Node] = static_cast<char>(r.node);
  PutI32(out, kLastOn120UserId, r.user_id);
  PutI32(out, kLastOn120Logoff, r.logoff);
  for (size_t i = 0; i < std::size(r.counters); ++i) PutU16(out, kLastOn120Counters + 2 * i, r.counters[i]);
  PutI32(out, kLastOn120Kilobytes, r.uploaded_kb);
  PutI32(out, kLastOn120Kilobytes + 4, r.downloaded_kb);
  return out;
}

std::string History120Bytes(const HistoryRecord& r, uint8_t filler) {
  std::string out(kHistory120Size, static_cast<char>(filler));
  for (size_t i = 0; i < std::size(kHistoryCounts); ++i)
    PutI32(out, kHistory120CountOffsets[i], r.*kHistoryCounts[i]);
  return out;
}

std::string LastOnFile(const std::vector<LastOnRecord>& records) {
  return Concatenated(records, LastOnBytes);
}
std::string HistoryFile(const std::vector<HistoryRecord>& records) {
  return Concatenated(records, HistoryBytes);
}
std::string LastCallFile(const std::vector<LastCallRecord>& records) {
  return Concatenated(records, LastCallBytes);
}
std::string LastOn120File(const std::vector<LastOn120>& records) {
  return Concatenated(records, LastOn120Bytes);
}
std::string History120File(const std::vector<HistoryRecord>& records) {
  return Concatenated(records, History120Bytes);
}

std::string DatedHistoryFile(const std::vector<HistoryRecord>& days, RecordLayout layout,
                             int32_t first_day) {
  std::string out;
  for (size_t i = 0; i < days.size(); ++i) {
    const int32_t day = first_day + static_cast<int32_t>(i);
    if (layout == RecordLayout::k120) {
      std::string record = History120Bytes(days[i], 0);
      PutI32(record, kHistory120Date, day * 86400);
      out += record;
      continue;
    }
    // The civil date of the day number (the civil_from_days algorithm).
    const int32_t z = day + 719468, era = z / 146097, doe = z - era * 146097;
    const int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    const int32_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
    const int32_t y = yoe + era * 400 + (m <= 2);
    char date[40];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", m, d, y % 100);
    std::string record = HistoryBytes(days[i], 0);
    PutString(record, kHistoryDate, date);
    out += record;
  }
  return out;
}

std::string SettingsFile(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

std::vector<std::string> SettingLines(const Settings& settings) {
  std::vector<std::string> lines;
  for (const SettingRow& row : kSettingRows) lines.push_back(settings.*row.field);
  return lines;
}

std::string SettingsFile(const Settings& settings) { return SettingsFile(SettingLines(settings)); }
