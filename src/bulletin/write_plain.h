// The plain bulletin, BulletinName + ".ASC", and the pieces of its layout
// that the colour bulletins share: number ranges, padding, statistics.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bulletin/records.h"

struct RunState;

// The six 80-byte rows of the plain frame, without line ends.
const std::string& PlainFrame();

// Writes the whole .ASC body into run.asc, reading LASTON.DAT records
// CallerCount down to 0 and, when mail lines are wanted, LASTCALL.FD.
void WriteAscBulletin(RunState& run);

// The spaces before a caller number, or -1 when the number is left out
// (100000 and above).
int NumberIndent(int32_t number);

// Caller rows are built in place, in a buffer that the writer sizes once
// for the longest row the run can give: each Put copies its piece at `p`
// and returns the piece's end, with no check and no allocation. Record
// texts and runs of spaces are copied at their full bound, a fixed size
// that compiles to a few moves; the next piece overwrites the excess.

// Room for a row but its colour settings: each cell at its widest (an
// 11-character number, every text at its field's full span, padding to 25)
// and the excess of the fixed-size copies. A row holds each colour setting
// of the run once, and the buffer has room for them besides.
constexpr size_t kRowRoom = 256;
// The longest run of spaces a row has in one piece.
constexpr size_t kMaxSpaces = 32;

inline char* Put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

template <size_t N>
char* Put(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

template <size_t N>
char* Put(char* p, const FieldText<N>& text) {
  std::memcpy(p, text.chars, N - 1);
  return p + text.length;
}

// n at most kMaxSpaces.
inline char* PutSpaces(char* p, size_t n) {
  std::memset(p, ' ', kMaxSpaces);
  return p + n;
}

// Spaces until the cell that starts at `cell` is `width` long (at most
// kMaxSpaces); a longer cell is left whole.
inline char* PadFrom(char* p, const char* cell, size_t width) {
  size_t used = static_cast<size_t>(p - cell);
  return used < width ? PutSpaces(p, width - used) : p;
}

// The decimal text of a number, "-" when negative; at most 20 bytes.
char* PutDecimal(char* p, int64_t value);

// One statistics item's labels by the count's range: 0-9, 10-99, 100-999;
// nullptr leaves the item out. Counts above 999 are always left out.
struct StatLabels {
  const char* units;
  const char* tens;
  const char* hundreds;
};
// The items in bulletin order: calls, new users, posts, uploads, downloads,
// feedback; each label followed by its count.
std::string StatsItems(const HistoryRecord& today, const StatLabels (&labels)[6]);

// Appends the decimal text of a number, "-" when negative.
void AppendDecimal(std::string& out, int64_t value);
