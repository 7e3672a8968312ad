// Caller rows are built in place, at the end of what the bulletin gathers,
// with room for the longest row the run can give: each Copy copies its
// piece at `p` and returns the piece's end, with no check and no
// allocation. Record texts and runs of spaces are copied at their full
// bound, a fixed size that compiles to a few moves; the next piece
// overwrites the excess.
#include "bulletin/caller_row.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "bulletin/records.h"

namespace {

// Room for a row but its colour codes: each cell at its widest (an
// 11-character number, every text at its field's full span, padding to 25)
// and the excess of the fixed-size copies.
constexpr size_t kRowRoom = 256;
// The longest run of spaces a row has in one piece.
constexpr size_t kMaxSpaces = 32;

template <size_t N>
char* CopyLiteral(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

template <size_t N>
char* CopyField(char* p, const FieldText<N>& text) {
  std::memcpy(p, text.chars, N - 1);
  return p + text.length;
}

// n at most kMaxSpaces.
char* CopySpaces(char* p, size_t n) {
  std::memset(p, ' ', kMaxSpaces);
  return p + n;
}

// Spaces until the cell that starts at `cell` is `width` long (at most
// kMaxSpaces); a longer cell is left whole.
char* PadFrom(char* p, const char* cell, size_t width) {
  size_t used = static_cast<size_t>(p - cell);
  return used < width ? CopySpaces(p, width - used) : p;
}

// The row's colour codes, each followed in one pool by kCodeCopy spare
// bytes, so that a short code is copied at that fixed size too.
constexpr size_t kCodeCopy = 16;

struct PooledCode {
  size_t at;
  size_t size;
};

struct Codes {
  std::string pool;
  PooledCode new_mark, number, time, name, city, speed;
  size_t text_cell;
};

PooledCode Pooled(std::string& pool, const std::string& code) {
  PooledCode c{pool.size(), code.size()};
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

char* CopyCode(char* p, const Codes& codes, PooledCode c) {
  // The fixed size apart, so that it compiles to a move or two.
  if (c.size <= kCodeCopy) std::memcpy(p, codes.pool.data() + c.at, kCodeCopy);
  else std::memcpy(p, codes.pool.data() + c.at, c.size);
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
char* BuildCallerRow(char* p, const Codes& codes, const LastOnRecord& r) {
  p = r.new_user == 1 ? CopyCode(p, codes, codes.new_mark) : CopySpaces(p, 8);
  int indent = NumberIndent(r.number);
  if (indent >= 0) {
    p = CopySpaces(p, static_cast<size_t>(indent));
    p = CopyCode(p, codes, codes.number);
    p = std::to_chars(p, p + 11, r.number).ptr;
  }
  p = CopyCode(p, codes, codes.time);
  p = CopySpaces(p, 3);
  p = CopyField(p, r.time);
  p = CopySpaces(p, 3);
  char* cell = p;
  p = CopyCode(p, codes, codes.name);
  p = CopyField(p, r.name);
  p = PadFrom(p, cell, codes.text_cell);
  p = CopySpaces(p, 2);
  cell = p;
  p = CopyCode(p, codes, codes.city);
  p = CopyField(p, r.city);
  p = PadFrom(p, cell, codes.text_cell);
  p = CopySpaces(p, r.speed.size() == 4 ? 2 : 1);
  p = CopyCode(p, codes, codes.speed);
  p = CopyField(p, r.speed);
  return CopyLiteral(p, "\r\n");
}

}  // namespace

void WriteCallerRows(CallerSource& callers, const RowForm& form, BulletinOut& out) {
  const Codes codes = CodesOf(form);
  // Room for the row, its codes and the excess of the last fixed copy.
  const size_t room = kRowRoom + codes.pool.size();
  callers.Begin();
  while (const LastOnRecord* r = callers.Next()) out.Advance(BuildCallerRow(out.Room(room), codes, *r));
}
