// Encoders of the BBS's records, the inverse of the decoders.
#include "bulletin/record_builder.h"

#include <algorithm>

namespace {

// Low byte first, the order in which U16 reads it back: 282 is stored as 1A 01. `out` must already
// reach byte at + 1, since indexing does not grow a string.
void PutU16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

// Writes the length byte, then replaces that many characters one for one, so that the record keeps
// its size and later offsets still hold. The span must be at least 1. "Box" in a span of 31 gives
// a 3, the three characters and 27 bytes of filler left in place.
void PutString(std::string& out, StringField field, std::string_view text) {
  size_t length = std::min(text.size(), field.span - 1);
  out[field.offset] = static_cast<char>(length);
  out.replace(field.offset + 1, length, text.data(), length);
}

}  // namespace

std::string LastOnBytes(const LastOnRecord& r, uint8_t filler) {
  std::string out(kLastOnSize, static_cast<char>(filler));
  // Unsigned, so that the shifts are plain bit moves for a negative number too: -5 goes out as FB
  // FF FF FF.
  uint32_t n = static_cast<uint32_t>(r.number);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  PutString(out, kLastOnName, r.name);
  PutString(out, kLastOnCity, r.city);
  PutString(out, kLastOnSpeed, r.speed);
  PutString(out, kLastOnTime, r.time);
  out[kLastOnNewUser] = static_cast<char>(r.new_user);
  return out;
}

std::string HistoryBytes(const HistoryRecord& r, uint8_t filler) {
  std::string out(kHistorySize, static_cast<char>(filler));
  // Each count keeps its low 16 bits, all that this layout has room for; 65535 is the largest that
  // reads back unchanged.
  PutU16(out, 21, r.calls);
  PutU16(out, 23, r.new_users);
  PutU16(out, 25, r.posts);
  PutU16(out, 29, r.feedback);
  PutU16(out, 33, r.uploads);
  PutU16(out, 35, r.downloads);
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

std::string LastOnFile(const std::vector<LastOnRecord>& records) {
  std::string out;
  for (const auto& r : records) out += LastOnBytes(r);
  return out;
}

std::string HistoryFile(const std::vector<HistoryRecord>& records) {
  std::string out;
  for (const auto& r : records) out += HistoryBytes(r);
  return out;
}

std::string LastCallFile(const std::vector<LastCallRecord>& records) {
  std::string out;
  for (const auto& r : records) out += LastCallBytes(r);
  return out;
}

std::string SettingsFile(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

std::vector<std::string> SettingLines(const Settings& settings) {
  std::vector<std::string> lines;
  // The lines come out in the order of kSettingFields, so a change there moves lines in the file.
  for (auto field : kSettingFields) lines.push_back(settings.*field);
  return lines;
}

std::string SettingsFile(const Settings& settings) { return SettingsFile(SettingLines(settings)); }
