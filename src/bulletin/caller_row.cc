// Caller rows are built in place, in a buffer sized once for the longest row
// the run can give: each Put copies its piece at `p` and returns the piece's
// end, with no check and no allocation. Record texts and runs of spaces are
// copied at their full bound, a fixed size that compiles to a few moves; the
// next piece overwrites the excess.
#include "bulletin/caller_row.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "bulletin/records.h"
#include "bulletin/run.h"

namespace {

// Room for a row but its colour codes: each cell at its widest (an
// 11-character number, every text at its field's full span, padding to 25)
// and the excess of the fixed-size copies.
constexpr size_t kRowRoom = 256;
// The longest run of spaces a row has in one piece.
constexpr size_t kMaxSpaces = 32;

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
char* PutSpaces(char* p, size_t n) {
  std::memset(p, ' ', kMaxSpaces);
  return p + n;
}

// Spaces until the cell that starts at `cell` is `width` long (at most
// kMaxSpaces); a longer cell is left whole.
char* PadFrom(char* p, const char* cell, size_t width) {
  size_t used = static_cast<size_t>(p - cell);
  return used < width ? PutSpaces(p, width - used) : p;
}

// The row's colour codes, each followed in one pool by kCodeCopy spare
// bytes, so that a short code is copied at that fixed size too.
constexpr size_t kCodeCopy = 16;

struct Code {
  size_t at;
  size_t size;
};

struct Codes {
  std::string pool;
  Code new_mark, number, time, name, city, speed;
  size_t text_cell;
};

Code Pooled(std::string& pool, const std::string& code) {
  Code c{pool.size(), code.size()};
  pool += code;
  pool.append(kCodeCopy, '\0');
  return c;
}

Codes CodesOf(const RowForm& f) {
  Codes c;
  c.new_mark = Pooled(c.pool, f.new_mark);
  c.number = Pooled(c.pool, f.number);
  c.time = Pooled(c.pool, f.time);
  c.name = Pooled(c.pool, f.name);
  c.city = Pooled(c.pool, f.city);
  c.speed = Pooled(c.pool, f.speed);
  c.text_cell = f.text_cell;
  return c;
}

char* Put(char* p, const Codes& codes, Code c) {
  std::memcpy(p, codes.pool.data() + c.at, c.size <= kCodeCopy ? kCodeCopy : c.size);
  return p + c.size;
}

// The spaces before a caller number, or -1 when the number is left out
// (100000 and above).
int NumberIndent(int32_t number) {
  if (number <= 99) return 6;
  if (number <= 999) return 4;
  if (number <= 9999) return 3;
  if (number <= 99999) return 2;
  return -1;
}

// The row at p; returns its end.
char* PutCallerRow(char* p, const Codes& codes, const LastOnRecord& r) {
  p = r.new_user == 1 ? Put(p, codes, codes.new_mark) : PutSpaces(p, 8);
  int indent = NumberIndent(r.number);
  if (indent >= 0) {
    p = PutSpaces(p, static_cast<size_t>(indent));
    p = Put(p, codes, codes.number);
    p = std::to_chars(p, p + 11, r.number).ptr;
  }
  p = Put(p, codes, codes.time);
  p = PutSpaces(p, 3);
  p = Put(p, r.time);
  p = PutSpaces(p, 3);
  char* cell = p;
  p = Put(p, codes, codes.name);
  p = Put(p, r.name);
  p = PadFrom(p, cell, codes.text_cell);
  p = PutSpaces(p, 2);
  cell = p;
  p = Put(p, codes, codes.city);
  p = Put(p, r.city);
  p = PadFrom(p, cell, codes.text_cell);
  p = PutSpaces(p, r.speed.size() == 4 ? 2 : 1);
  p = Put(p, codes, codes.speed);
  p = Put(p, r.speed);
  return Put(p, "\r\n");
}

}  // namespace

void WriteCallerRows(RunState& run, const RowForm& form, BulletinOut& out) {
  const Codes codes = CodesOf(form);
  // Room for the row, its codes and the excess of the last fixed copy.
  std::string row(kRowRoom + codes.pool.size(), '\0');
  auto write = [&](const LastOnRecord& r) {
    char* end = PutCallerRow(row.data(), codes, r);
    Put(out, std::string_view(row.data(), static_cast<size_t>(end - row.data())));
  };
  if (run.layouts.laston.layout == RecordLayout::k120) {
    for (const LastOnRecord& r : run.newest_callers) write(r);
    return;
  }
  for (int16_t i = run.CallerCount;; --i) {
    ReadLastOn(run.laston, RecordLayout::k1993, run.CallerCount, i, run.last_on, run.layout_note);
    write(run.last_on);
    if (i == 0) break;
  }
}
