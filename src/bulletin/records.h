// The BBS's record files as the bulletin run reads them: LASTON.DAT (recent
// callers), HISTORY.DAT (one record of counters per day, today's last) and
// the mail front end's LASTCALL.FD. LASTON.DAT and HISTORY.DAT come in two
// layouts, the early one and that of BBS versions 1.20 and later; each
// file's is chosen once per run (layouts.h) and decoded into the same
// records, so the writers never know which they came from. Only the fields
// the bulletins, the sysop's choices and the export take are decoded, and
// those that tell the layouts apart judged; the rest of each record is
// opaque.
//
// All integers are little-endian. A short string of span n is a length byte
// L and L characters; a damaged L above n - 1 gives the n - 1 bytes after
// the length byte, never bytes of the next field. Every byte below 20h and
// the byte 7Fh of a decoded text is a blank: no text from a record reaches
// a caller's terminal as a command.
//
// LastOnRecord, early layout, 92 bytes:
//   offset span  field
//      0     4   caller number, signed 32-bit
//      4    39   name, short string
//     43    31   where the caller calls from, short string
//     74     6   connect speed text, short string
//     80    11   logon time text, short string
//     91     1   new-user flag: 1 is new, any other value is not
//
// HistoryRecord, early layout, 45 bytes (9-20, 27-28, 31-32, 37-44 unused):
//   offset span  field (unsigned 16-bit counts of the day)
//      0     9   the day's date, short string "mm/dd/yy" (only judged)
//     21     2   calls
//     23     2   new users
//     25     2   posts
//     29     2   feedback
//     33     2   uploads
//     35     2   downloads
//
// LastOnRecord, 1.20 layout, 128 bytes. The file is the list of today's
// calls, oldest first: emptied at the day's first call, a record appended
// at each logon and rewritten in place at its logoff.
//   offset span  field
//      0     1   node
//      1    37   name, short string
//     38    31   where the caller calls from, short string
//     69     4   caller number, signed 32-bit
//     73     4   user id
//     77     4   connect speed, signed 32-bit: 0 is a local logon, any
//                other value is shown as its decimal number
//     81     4   logon time, signed 32-bit seconds since 1970 of the BBS's
//                wall clock, which has no zone: shown as "hh:mm" as it
//                stands, whatever zone the host is in
//     85     4   logoff time, as the logon time; 0 while the caller is on line
//     89     1   new user: any value but 0
//     90     1   invisible: any value but 0; the bulletins leave it out
//     91     2   the call's uploads, unsigned 16-bit
//     93     2   downloads
//     95     2   messages read
//     97     2   messages posted
//     99     2   e-mail sent
//    101     2   feedback sent
//    103     4   kilobytes uploaded, signed 32-bit
//    107     4   kilobytes downloaded
//    111    17   reserved (unused)
// The node, user id, logoff time and counters reach no bulletin: the
// sysop's choices and the export take them.
//
// HistoryRecord, 1.20 layout, 132 bytes (4-7, 20-23, 28-31, 40-131 unused):
//   offset span  field (signed 32-bit counts of the day)
//      0     4   the day's date, above 0 (only judged)
//      8     4   callers
//     12     4   new users
//     16     4   posts
//     24     4   feedback
//     32     4   uploads
//     36     4   downloads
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
#include <functional>
#include <string_view>
#include <vector>

#include "files/files.h"

// The two layouts of LASTON.DAT and HISTORY.DAT.
enum class RecordLayout { k1993, k120 };

constexpr size_t kLastOnSize = 92;
constexpr size_t kHistorySize = 45;
constexpr size_t kLastOn120Size = 128;
constexpr size_t kHistory120Size = 132;
constexpr size_t kLastCallSize = 84;

constexpr size_t LastOnSize(RecordLayout layout) {
  return layout == RecordLayout::k120 ? kLastOn120Size : kLastOnSize;
}
constexpr size_t HistorySize(RecordLayout layout) {
  return layout == RecordLayout::k120 ? kHistory120Size : kHistorySize;
}

// The layout both files take where neither tells its own (layouts.h), from
// their sizes in bytes: 1.20 when one of them fits only that layout and
// neither fits only the early one; the early layout in every other case, a
// damaged file and one that fits both included.
RecordLayout LayoutOfSizes(int64_t laston_bytes, int64_t history_bytes);

// True when the sizes cannot tell the layouts apart: each file is empty or
// a whole number of records of both layouts.
bool SizesFitBothLayouts(int64_t laston_bytes, int64_t history_bytes);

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
constexpr StringField kLastOn120Name{1, 37};
constexpr StringField kLastOn120City{38, 31};
constexpr size_t kLastOn120Number = 69;
constexpr size_t kLastOn120Speed = 77;
constexpr size_t kLastOn120Logon = 81;
constexpr size_t kLastOn120NewUser = 89;
constexpr size_t kLastOn120Invisible = 90;
constexpr size_t kLastOn120Node = 0;
constexpr size_t kLastOn120UserId = 73;
constexpr size_t kLastOn120Logoff = 85;
// The call's six counters, then its two kilobyte counts.
constexpr size_t kLastOn120Counters = 91;
constexpr size_t kLastOn120Kilobytes = 103;
constexpr StringField kHistoryDate{0, 9};
constexpr size_t kHistory120Date = 0;
constexpr StringField kLastCallSystem{0, 31};
constexpr StringField kLastCallSecond{31, 41};

// The speed as text: the early field's five characters, or a 1.20 speed's
// decimal number, at most 11 characters ("-2147483648").
constexpr size_t kSpeedTextSpan = 12;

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

// What a 1.20 record holds of the call beside the texts of its row; all 0
// in the early layout, which holds none of it.
struct LastOnCall {
  uint8_t node = 0;
  int32_t user_id = 0;
  int32_t logon = 0;   // seconds since 1970 of the BBS's clock
  int32_t logoff = 0;  // the same; 0 while the caller is on line
  // Uploads, downloads, messages read, messages posted, e-mail sent,
  // feedback sent.
  uint16_t counters[6] = {};
  int32_t uploaded_kb = 0;
  int32_t downloaded_kb = 0;
};

struct LastOnRecord {
  int32_t number = 0;
  FieldText<kLastOnName.span> name;
  FieldText<kLastOnCity.span> city;
  FieldText<kSpeedTextSpan> speed;
  FieldText<kLastOnTime.span> time;
  uint8_t new_user = 0;    // 1 marks a new caller
  bool invisible = false;  // the caller's row is not written
  LastOnCall call;
};

// Counts of the day; a count outside every range of the statistics line,
// a negative one included, is left out of it.
struct HistoryRecord {
  int32_t calls = 0;
  int32_t new_users = 0;
  int32_t posts = 0;
  int32_t feedback = 0;
  int32_t uploads = 0;
  int32_t downloads = 0;
};

// The six counts in HistoryRecord's order, and their offsets in each layout.
constexpr int32_t HistoryRecord::*kHistoryCounts[] = {
    &HistoryRecord::calls,    &HistoryRecord::new_users, &HistoryRecord::posts,
    &HistoryRecord::feedback, &HistoryRecord::uploads,   &HistoryRecord::downloads};
constexpr size_t kHistoryCountOffsets[] = {21, 23, 25, 29, 33, 35};
constexpr size_t kHistory120CountOffsets[] = {8, 12, 16, 24, 32, 36};

struct LastCallRecord {
  FieldText<kLastCallSystem.span> system_name;
  FieldText<kLastCallSecond.span> second_text;
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
};

// Whether one record's bytes are well formed in a layout, as the BBS writes
// them: length bytes within their spans, numbers, dates and times in
// range, the early logon time shaped as the BBS writes it. The texts of
// names and places never count: a caller chooses them.
bool LastOnWellFormed(const uint8_t* bytes, RecordLayout layout);
bool HistoryWellFormed(const uint8_t* bytes, RecordLayout layout);

// The early layout's logon time text, as the BBS writes it (the shapes
// LastOnWellFormed takes: "h:mm" or "hh:mm", seconds allowed, 24-hour or
// with am or pm), as seconds after midnight; -1 for any other text.
int32_t ClockTextSeconds(std::string_view text);

// Decoders over one whole record's bytes, into a buffer that is reused
// from record to record.
void DecodeLastOn(const uint8_t* bytes, LastOnRecord& into);
void DecodeLastOn120(const uint8_t* bytes, LastOnRecord& into);
HistoryRecord DecodeHistory(const uint8_t* bytes);
HistoryRecord DecodeHistory120(const uint8_t* bytes);
void DecodeLastCall(const uint8_t* bytes, LastCallRecord& into);

// Seek to record `index` of a file opened with its layout's record size and
// read it into the buffer; a negative index or one at or beyond the last
// record is run-time error 100, whose message says how many records the
// file holds and what asked for this one: CallerCount, which asks for
// records `caller_count` down to 0, or the mail line of record 1 (To:) or
// 0 (From:). A `past_end_note` that is not empty is one more line on
// standard error with that failure.
void ReadLastOn(RecordFile& laston, RecordLayout layout, int16_t caller_count, int16_t index,
                LastOnRecord& buffer, std::string_view past_end_note = {});

// The callers of a LASTON.DAT of the 1.20 layout that the bulletins show:
// the newest `caller_count` + 1 visible records, oldest first and newest
// last, as the BBS lists them. The file ends where it ended at `file_bytes`,
// its size when opened, so that a caller appended since is not read.
// Invisible records are passed over and do not count; fewer visible records
// give fewer callers, none included. A negative CallerCount, and a partial
// last record, are run-time error 100. `records`, when given, gets each
// caller's record, from 0.
void ReadNewestCallers(RecordFile& laston, int64_t file_bytes, int16_t caller_count,
                       std::vector<LastOnRecord>& callers, std::string_view past_end_note = {},
                       std::vector<int64_t>* records = nullptr);
// The same walk, newest first, handing each visible caller and its record
// to `take` until it says no more are wanted; a record that cannot be read
// whole fails as there, naming CallerCount.
void WalkNewestCallers(RecordFile& laston, int64_t file_bytes, int16_t caller_count,
                       const std::function<bool(const LastOnRecord&, int64_t record)>& take,
                       std::string_view past_end_note = {});
// An early-layout record that may not be there: false, and nothing read,
// where the file holds no whole record `index`.
bool ReadLastOnIfThere(RecordFile& laston, int64_t index, LastOnRecord& buffer);
void ReadLastCall(RecordFile& lastcall, int16_t index, LastCallRecord& buffer);

// The last record of the open HISTORY.DAT, which is then closed. Reads that
// record only: an empty file, or one whose size is not a whole number of
// records, fails with 100 as a scan of every record would; its message
// says that today's statistics asked for it, after `past_end_note` as
// ReadLastOn has it.
HistoryRecord ReadTodayHistory(RecordFile& history, RecordLayout layout,
                               std::string_view past_end_note = {});
