// The plain bulletin, BulletinName + ".ASC", and the pieces of its layout
// that the colour bulletins share: number ranges, padding, statistics.
#pragma once

#include <cstdint>
#include <string>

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

// Appends spaces to `out` until it is `width` longer than at `start`; a
// longer cell is left whole.
void PadFrom(std::string& out, size_t start, size_t width);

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
