// A plain model of the text file's reading rules, over a whole file in
// memory: the oracle that the fuzz targets compare the file layer with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The reading rules, over the whole file in memory.
struct TextModel {
  std::string_view data;
  size_t pos = 0;
  size_t end = 0;  // the first 1A, or the size
  bool lf_ends = false;  // a lone LF ends a line too

  // `any_editor`: the rules for a file any editor may have saved: LF ends
  // a line where the file holds no CR LF at all, and a byte order mark at
  // the start is passed over.
  explicit TextModel(std::string_view d, bool any_editor = false) : data(d), end(d.find('\x1A')) {
    if (end == std::string_view::npos) end = d.size();
    if (!any_editor) return;
    lf_ends = d.find("\r\n") == std::string_view::npos;
    if (d.starts_with("\xEF\xBB\xBF")) pos = 3;
  }

  bool LineEnd(char c) const { return c == '\r' || (lf_ends && c == '\n'); }

  std::string ReadLine() {
    std::string line;
    while (pos < end && line.size() < 255 && !LineEnd(data[pos])) line += data[pos++];
    return line;
  }

  void SkipLine() {
    while (pos < end) {
      char c = data[pos++];
      if (LineEnd(c)) {
        if (c == '\r' && pos < end && data[pos] == '\n') ++pos;
        return;
      }
    }
  }

  std::string ReadWholeLine() {
    std::string line = ReadLine();
    SkipLine();
    return line;
  }

  static inline bool AllOf(std::string_view s, bool (*ok)(char)) {
    for (char c : s)
      if (!ok(c)) return false;
    return !s.empty();
  }

  // False for a bad number.
  bool ReadNumber(int32_t* value) {
    while (pos < end && static_cast<uint8_t>(data[pos]) <= 0x20) ++pos;
    std::string token;
    while (pos < end && static_cast<uint8_t>(data[pos]) > 0x20) {
      if (token.size() < 32) token += data[pos];
      ++pos;
    }
    *value = 0;
    if (token.empty()) return true;
    std::string_view t = token;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
      negative = t[0] == '-';
      t.remove_prefix(1);
    }
    bool hex = !t.empty() && t[0] == '$';
    if (hex) t.remove_prefix(1);
    auto is_hex = [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    auto is_dec = [](char c) { return c >= '0' && c <= '9'; };
    if (!AllOf(t, hex ? +is_hex : +is_dec)) return false;
    while (t.size() > 1 && t[0] == '0') t.remove_prefix(1);
    if (t.size() > (hex ? 8u : 10u)) return false;
    unsigned long long magnitude = std::stoull(std::string(t), nullptr, hex ? 16 : 10);
    if (!hex && magnitude >= (1ull << 31)) return false;
    uint32_t u = static_cast<uint32_t>(magnitude);
    if (negative) u = ~u + 1;
    *value = static_cast<int32_t>(u);
    return true;
  }
};
