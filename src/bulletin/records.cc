// Decoding and reading the BBS's records, in either layout.
#include "bulletin/records.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>

#include "files/past_end.h"

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int32_t I32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(v);
}

// The copy below takes N - 1 bytes after each length byte, whatever the
// field's own span: it must stay inside the record.
template <size_t N>
constexpr bool CopyFits(StringField field, size_t record_size) {
  return field.offset + N <= record_size;
}
static_assert(CopyFits<kLastOnName.span>(kLastOnName, kLastOnSize));
static_assert(CopyFits<kLastOnCity.span>(kLastOnCity, kLastOnSize));
static_assert(CopyFits<kSpeedTextSpan>(kLastOnSpeed, kLastOnSize));
static_assert(CopyFits<kLastOnTime.span>(kLastOnTime, kLastOnSize));
static_assert(CopyFits<kLastOnName.span>(kLastOn120Name, kLastOn120Size));
static_assert(CopyFits<kLastOnCity.span>(kLastOn120City, kLastOn120Size));

// K bytes from `from`, blanked as they are copied (a copy read back
// stalls), as one vector of K bytes.
template <size_t K>
void BlankedCopy(const uint8_t* from, char* to) {
  using Bytes [[gnu::vector_size(K)]] = uint8_t;
  Bytes u;
  std::memcpy(&u, from, K);
  Bytes control = (u < 0x20) | (u == 0x7F);
  u = (u & ~control) | (control & ' ');
  std::memcpy(to, &u, K);
}

// The buffer's whole room is copied, a fixed size the compiler turns into a
// few moves; the length keeps to the field's span, and the bytes past it
// are never shown. A byte below 20h or 7Fh becomes a blank: the bulletins
// go to every caller's terminal, and a caller's name must not command it.
template <size_t N>
void ShortString(const uint8_t* record, StringField field, FieldText<N>& into) {
  const uint8_t* p = record + field.offset;
  into.length = static_cast<uint8_t>(std::min<size_t>(p[0], field.span - 1));
  // In steps of one vector, the last ending at the room's end and so
  // overlapping the one before (both write the same bytes): a remainder
  // would go a byte at a time.
  constexpr size_t kRoom = N - 1;
  constexpr size_t kStep = kRoom >= 16 ? 16 : kRoom >= 8 ? 8 : 4;
  static_assert(kRoom >= kStep);
  for (size_t at = 0; at + kStep < kRoom; at += kStep) BlankedCopy<kStep>(p + 1 + at, into.chars + at);
  BlankedCopy<kStep>(p + 1 + kRoom - kStep, into.chars + kRoom - kStep);
}

template <size_t N>
void Decimal(int32_t value, FieldText<N>& into) {
  char* end = std::to_chars(std::begin(into.chars), std::end(into.chars), value).ptr;
  into.length = static_cast<uint8_t>(end - into.chars);
}

// 0 is a logon at the BBS's own keyboard.
void SpeedText(int32_t speed, FieldText<kSpeedTextSpan>& into) {
  if (speed == 0)
    into = "Local";
  else
    Decimal(speed, into);
}

// "hh:mm" of the seconds as they stand, with no zone. A time before 1970
// is the hour and minute it names.
template <size_t N>
void ClockText(int32_t seconds, FieldText<N>& into) {
  static_assert(N - 1 >= 5);
  constexpr int64_t kDay = 24 * 60 * 60;
  int64_t of_day = ((static_cast<int64_t>(seconds) % kDay) + kDay) % kDay;
  int hours = static_cast<int>(of_day / 3600), minutes = static_cast<int>(of_day / 60 % 60);
  into.chars[0] = static_cast<char>('0' + hours / 10);
  into.chars[1] = static_cast<char>('0' + hours % 10);
  into.chars[2] = ':';
  into.chars[3] = static_cast<char>('0' + minutes / 10);
  into.chars[4] = static_cast<char>('0' + minutes % 10);
  into.length = 5;
}

void NoteIfAny(std::string_view note) {
  if (!note.empty()) NoteForStandardError(std::string(note));
}

// A size that is a whole, non-zero number of records of `record`.
bool Fits(int64_t bytes, size_t record) {
  return bytes > 0 && bytes % static_cast<int64_t>(record) == 0;
}

// "h:mm" or "hh:mm", seconds allowed, then "am" or "pm" (or "a", "p") with
// or without a blank: the logon time as the early BBS writes it.
bool IsClockText(std::string_view t) { return ClockTextSeconds(t) >= 0; }

// "mm/dd/yy" (or with "-"), the early history record's date.
bool IsDateText(std::string_view t) {
  if (t.size() != 8 || t[2] != t[5] || (t[2] != '/' && t[2] != '-')) return false;
  for (size_t i : {0, 1, 3, 4, 6, 7})
    if (t[i] < '0' || t[i] > '9') return false;
  int month = (t[0] - '0') * 10 + (t[1] - '0'), day = (t[3] - '0') * 10 + (t[4] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// A length byte within its field's span.
bool LengthFits(const uint8_t* record, StringField field) {
  return record[field.offset] <= field.span - 1;
}

std::string_view TextOf(const uint8_t* record, StringField field) {
  return {reinterpret_cast<const char*>(record + field.offset + 1), record[field.offset]};
}

// A count of the BBS's day: never negative, and far below what four bytes
// of text make when read as one.
constexpr int32_t kCountBound = 1 << 28;
bool CountFits(int32_t v) { return v >= 0 && v < kCountBound; }

}  // namespace

int32_t ClockTextSeconds(std::string_view t) {
  size_t i = 0;
  // The number of the `n` digits at i, or -1.
  auto number = [&](size_t n) {
    int v = 0;
    for (size_t end = i + n; i < end; ++i) {
      if (i >= t.size() || t[i] < '0' || t[i] > '9') return -1;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  auto take = [&](char c) {
    bool there = i < t.size() && t[i] == c;
    if (there) ++i;
    return there;
  };
  int hours = number(t.size() > 1 && t[1] == ':' ? 1 : 2);
  if (hours < 0 || !take(':')) return -1;
  int minutes = number(2);
  if (minutes < 0 || minutes > 59) return -1;
  int seconds = 0;
  if (take(':')) {
    seconds = number(2);
    if (seconds < 0 || seconds > 59) return -1;
  }
  auto of_day = [&](int h) { return static_cast<int32_t>(h * 3600 + minutes * 60 + seconds); };
  if (i == t.size()) return hours <= 23 ? of_day(hours) : -1;
  take(' ');
  if (i == t.size() || ((t[i] | 0x20) != 'a' && (t[i] | 0x20) != 'p')) return -1;
  const bool pm = (t[i] | 0x20) == 'p';
  ++i;
  if (i < t.size() && (t[i] | 0x20) == 'm') ++i;
  if (i != t.size() || hours > 12) return -1;
  // 12 am is midnight, 12 pm noon.
  return of_day(hours % 12 + (pm ? 12 : 0));
}

RecordLayout LayoutOfSizes(int64_t laston_bytes, int64_t history_bytes) {
  bool laston_120 = Fits(laston_bytes, kLastOn120Size) && !Fits(laston_bytes, kLastOnSize);
  bool history_120 =
      Fits(history_bytes, kHistory120Size) && !Fits(history_bytes, kHistorySize);
  bool laston_1993 = Fits(laston_bytes, kLastOnSize) && !Fits(laston_bytes, kLastOn120Size);
  bool history_1993 =
      Fits(history_bytes, kHistorySize) && !Fits(history_bytes, kHistory120Size);
  bool only_120 = (laston_120 || history_120) && !(laston_1993 || history_1993);
  return only_120 ? RecordLayout::k120 : RecordLayout::k1993;
}

bool SizesFitBothLayouts(int64_t laston_bytes, int64_t history_bytes) {
  auto both = [](int64_t bytes, size_t early, size_t current) {
    return bytes == 0 || (Fits(bytes, early) && Fits(bytes, current));
  };
  return both(laston_bytes, kLastOnSize, kLastOn120Size) &&
         both(history_bytes, kHistorySize, kHistory120Size);
}

bool LastOnWellFormed(const uint8_t* b, RecordLayout layout) {
  if (layout == RecordLayout::k1993) {
    return LengthFits(b, kLastOnName) && LengthFits(b, kLastOnCity) && LengthFits(b, kLastOnSpeed) &&
           LengthFits(b, kLastOnTime) && IsClockText(TextOf(b, kLastOnTime));
  }
  int32_t logon = I32(b + kLastOn120Logon), logoff = I32(b + kLastOn120Logoff);
  return LengthFits(b, kLastOn120Name) && LengthFits(b, kLastOn120City) &&
         I32(b + kLastOn120Number) >= 0 && I32(b + kLastOn120UserId) >= 0 &&
         CountFits(I32(b + kLastOn120Speed)) && logon > 0 && (logoff == 0 || logoff >= logon);
}

bool HistoryWellFormed(const uint8_t* b, RecordLayout layout) {
  if (layout == RecordLayout::k1993)
    return LengthFits(b, kHistoryDate) && IsDateText(TextOf(b, kHistoryDate));
  if (I32(b + kHistory120Date) <= 0) return false;
  for (size_t at : kHistory120CountOffsets)
    if (!CountFits(I32(b + at))) return false;
  return true;
}

void DecodeLastOn(const uint8_t* bytes, LastOnRecord& r) {
  r.number = I32(bytes);
  ShortString(bytes, kLastOnName, r.name);
  ShortString(bytes, kLastOnCity, r.city);
  ShortString(bytes, kLastOnSpeed, r.speed);
  ShortString(bytes, kLastOnTime, r.time);
  r.new_user = bytes[kLastOnNewUser];
  r.invisible = false;
  r.call = {};
}

void DecodeLastOn120(const uint8_t* bytes, LastOnRecord& r) {
  r.number = I32(bytes + kLastOn120Number);
  ShortString(bytes, kLastOn120Name, r.name);
  ShortString(bytes, kLastOn120City, r.city);
  SpeedText(I32(bytes + kLastOn120Speed), r.speed);
  ClockText(I32(bytes + kLastOn120Logon), r.time);
  r.new_user = bytes[kLastOn120NewUser] != 0 ? 1 : 0;
  r.invisible = bytes[kLastOn120Invisible] != 0;
  LastOnCall& c = r.call;
  c.node = bytes[kLastOn120Node];
  c.user_id = I32(bytes + kLastOn120UserId);
  c.logon = I32(bytes + kLastOn120Logon);
  c.logoff = I32(bytes + kLastOn120Logoff);
  for (size_t i = 0; i < std::size(c.counters); ++i) c.counters[i] = U16(bytes + kLastOn120Counters + 2 * i);
  c.uploaded_kb = I32(bytes + kLastOn120Kilobytes);
  c.downloaded_kb = I32(bytes + kLastOn120Kilobytes + 4);
}

HistoryRecord DecodeHistory(const uint8_t* bytes) {
  HistoryRecord r;
  for (size_t i = 0; i < std::size(kHistoryCounts); ++i)
    r.*kHistoryCounts[i] = U16(bytes + kHistoryCountOffsets[i]);
  return r;
}

HistoryRecord DecodeHistory120(const uint8_t* bytes) {
  HistoryRecord r;
  for (size_t i = 0; i < std::size(kHistoryCounts); ++i)
    r.*kHistoryCounts[i] = I32(bytes + kHistory120CountOffsets[i]);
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

void ReadLastOn(RecordFile& laston, RecordLayout layout, int16_t caller_count, int16_t index,
                LastOnRecord& buffer, std::string_view past_end_note) {
  laston.Seek(index);
  ShortRead short_read;
  const uint8_t* bytes = laston.ReadOrShortRead(short_read);
  if (!bytes) {
    std::string asks = "CallerCount " + std::to_string(caller_count) + " asks for ";
    if (index != caller_count) asks += "records " + std::to_string(caller_count) + " down to 0, and so for ";
    NoteIfAny(past_end_note);
    RunErrorPastEnd(laston, short_read, asks + RecordAsked(short_read.record));
  }
  if (layout == RecordLayout::k120)
    DecodeLastOn120(bytes, buffer);
  else
    DecodeLastOn(bytes, buffer);
}

void WalkNewestCallers(RecordFile& laston, int64_t file_bytes, int16_t caller_count,
                       const std::function<bool(const LastOnRecord&, int64_t record)>& take,
                       std::string_view past_end_note) {
  const std::string asks = "CallerCount " + std::to_string(caller_count) + " asks for ";
  if (caller_count < 0) {
    NoteIfAny(past_end_note);
    ShortRead none{file_bytes, caller_count, kLastOn120Size, Where::current()};
    RunErrorPastEnd(laston, none, asks + "no caller at all; 0 asks for the newest one");
  }
  const size_t wanted = static_cast<size_t>(caller_count) + 1;
  const std::string newest =
      wanted == 1 ? "the newest caller" : "the newest " + std::to_string(wanted) + " callers";
  // A partial last record is the newest caller, still being written or cut
  // short: its read fails as a read past the end does, unless it is whole
  // by now.
  const int64_t record = static_cast<int64_t>(kLastOn120Size);
  LastOnRecord r;
  for (int64_t i = (std::max<int64_t>(file_bytes, 0) + record - 1) / record - 1; i >= 0; --i) {
    laston.Seek(i);
    ShortRead short_read;
    const uint8_t* bytes = laston.ReadOrShortRead(short_read);
    if (!bytes) {
      NoteIfAny(past_end_note);
      RunErrorPastEnd(laston, short_read, asks + newest + ", and so for " + RecordAsked(i));
    }
    DecodeLastOn120(bytes, r);
    // The BBS hides an invisible caller from its own lists too.
    if (r.invisible) continue;
    if (!take(r, i)) break;
  }
}

void ReadNewestCallers(RecordFile& laston, int64_t file_bytes, int16_t caller_count,
                       std::vector<LastOnRecord>& callers, std::string_view past_end_note,
                       std::vector<int64_t>* records) {
  callers.clear();
  if (records) records->clear();
  const size_t wanted = caller_count < 0 ? 0 : static_cast<size_t>(caller_count) + 1;
  WalkNewestCallers(
      laston, file_bytes, caller_count,
      [&](const LastOnRecord& r, int64_t record) {
        callers.push_back(r);
        if (records) records->push_back(record);
        return callers.size() < wanted;
      },
      past_end_note);
  std::reverse(callers.begin(), callers.end());
  if (records) std::reverse(records->begin(), records->end());
}

bool ReadLastOnIfThere(RecordFile& laston, int64_t index, LastOnRecord& buffer) {
  if (index < 0) return false;
  laston.Seek(index);
  ShortRead short_read;
  const uint8_t* bytes = laston.ReadOrShortRead(short_read);
  if (!bytes) return false;
  DecodeLastOn(bytes, buffer);
  return true;
}

void ReadLastCall(RecordFile& lastcall, int16_t index, LastCallRecord& buffer) {
  lastcall.Seek(index);
  ShortRead short_read;
  const uint8_t* bytes = lastcall.ReadOrShortRead(short_read);
  if (!bytes) {
    const char* line = index == 1   ? "the To: mail line (the last outbound call)"
                       : index == 0 ? "the From: mail line (the last inbound call)"
                                    : "a mail line";
    RunErrorPastEnd(lastcall, short_read,
                    std::string(line) + " asks for " + RecordAsked(short_read.record));
  }
  DecodeLastCall(bytes, buffer);
}

HistoryRecord ReadTodayHistory(RecordFile& history, RecordLayout layout,
                               std::string_view past_end_note) {
  const int64_t record = static_cast<int64_t>(HistorySize(layout));
  int64_t size = history.SizeInBytes();
  int64_t whole = size / record;
  // An empty file or a partial last record: the read of the first record
  // that is not whole fails as the scan's would. Should the BBS have grown
  // the file meanwhile, that record is whole now and is the latest one.
  history.Seek(Fits(size, static_cast<size_t>(record)) ? whole - 1 : whole);
  ShortRead short_read;
  const uint8_t* bytes = history.ReadOrShortRead(short_read);
  if (!bytes) {
    std::string asks = "today's statistics ask for its last record, ";
    asks += short_read.file_bytes > 0 ? RecordAsked(short_read.record) : "and there is none";
    NoteIfAny(past_end_note);
    RunErrorPastEnd(history, short_read, asks);
  }
  HistoryRecord today =
      layout == RecordLayout::k120 ? DecodeHistory120(bytes) : DecodeHistory(bytes);
  history.Close();
  return today;
}
