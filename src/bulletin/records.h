// The BBS's record files as the bulletin run reads them: LASTON.DAT (recent
// callers), HISTORY.DAT (one record of counters per day, today's last) and
// the mail front end's LASTCALL.FD. Only the fields the bulletins show are
// decoded; the rest of each record is opaque.
//
// All integers are little-endian. A short string of span n is a length byte
// L and L characters; a damaged L above n - 1 gives the n - 1 bytes after
// the length byte, never bytes of the next field.
//
// LastOnRecord, 92 bytes:
//   offset span  field
//      0     4   caller number, signed 32-bit
//      4    39   name, short string
//     43    31   where the caller calls from, short string
//     74     6   connect speed text, short string
//     80    11   logon time text, short string
//     91     1   new-user flag: 1 is new, any other value is not
//
// HistoryRecord, 45 bytes (bytes 0-20, 27-28, 31-32, 37-44 unused):
//   offset span  field (unsigned 16-bit counts of the day)
//     21     2   calls
//     23     2   new users
//     25     2   posts
//     29     2   feedback
//     33     2   uploads
//     35     2   downloads
//
// LastCallRecord, 84 bytes (80-83 unused); record 1 is the last outbound
// mail call, record 0 the last inbound one:
//   offset span  field
//      0    31   remote system name, short string
//     31    41   second text of the mail line, short string
//     72     2   zone, unsigned 16-bit
//     74     2   net
//     76     2   node
//     78     2   point
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "shell/files.h"

constexpr size_t kLastOnSize = 92;
constexpr size_t kHistorySize = 45;
constexpr size_t kLastCallSize = 84;

// Field offsets and spans, shared with the code that builds test files.
struct StringField {
  size_t offset;
  size_t span;
};
constexpr StringField kLastOnName{4, 39};
constexpr StringField kLastOnCity{43, 31};
constexpr StringField kLastOnSpeed{74, 6};
constexpr StringField kLastOnTime{80, 11};
constexpr size_t kLastOnNewUser = 91;
constexpr StringField kLastCallSystem{0, 31};
constexpr StringField kLastCallSecond{31, 41};

// The text of a short-string field of span N, held in place as the record
// holds it: at most N - 1 characters. A decode copies the span whole, with
// no allocation; 32768 records are decoded three times in a long run.
template <size_t N>
struct FieldText {
  uint8_t length = 0;
  char chars[N - 1] = {};

  FieldText() = default;
  // A longer text is cut to N - 1 characters, as the field would hold it.
  template <typename T>
    requires std::convertible_to<const T&, std::string_view>
  FieldText(const T& text) {
    std::string_view v = text;
    length = static_cast<uint8_t>(std::min(v.size(), N - 1));
    std::memcpy(chars, v.data(), length);
  }

  std::string_view view() const { return {chars, length}; }
  operator std::string_view() const { return view(); }
  size_t size() const { return length; }
};

struct LastOnRecord {
  int32_t number = 0;
  FieldText<kLastOnName.span> name;
  FieldText<kLastOnCity.span> city;
  FieldText<kLastOnSpeed.span> speed;
  FieldText<kLastOnTime.span> time;
  uint8_t new_user = 0;
};

struct HistoryRecord {
  uint16_t calls = 0;
  uint16_t new_users = 0;
  uint16_t posts = 0;
  uint16_t feedback = 0;
  uint16_t uploads = 0;
  uint16_t downloads = 0;
};

struct LastCallRecord {
  FieldText<kLastCallSystem.span> system_name;
  FieldText<kLastCallSecond.span> second_text;
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
};

// Decoders over one whole record's bytes, into a buffer that is reused
// from record to record.
void DecodeLastOn(const uint8_t* bytes, LastOnRecord& into);
HistoryRecord DecodeHistory(const uint8_t* bytes);
void DecodeLastCall(const uint8_t* bytes, LastCallRecord& into);

// Seek to record `index` of an open file and read it into the buffer; a
// negative index or one at or beyond the last record is run-time error 100.
void ReadLastOn(RecordFile& laston, int16_t index, LastOnRecord& buffer);
void ReadLastCall(RecordFile& lastcall, int16_t index, LastCallRecord& buffer);

// The last record of the open HISTORY.DAT, which is then closed. Reads that
// record only: an empty file, or one whose size is not a whole number of
// records, fails with 100 as a scan of every record would.
HistoryRecord ReadTodayHistory(RecordFile& history);
