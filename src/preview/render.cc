// The renderer: a bulletin's bytes, one at a time, onto the model of a
// caller's terminal; the code in progress is kept between pieces.
#include "preview/render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using In = Rendering::In;

// Feeds a bulletin's bytes through a small state machine that moves the cursor, changes the pen
// and puts glyphs on a CallerScreen. Text starts a code when it meets a lead byte, and Feed passes
// the bytes after it to that code until it is complete, or hands back a byte that does not belong
// to it. As the state lives in Rendering, a code may be split between two calls of RenderPiece.
// FinishRendering must come last, to show what a held "@" or "|" still owes and to close the
// screen.
constexpr int kMaxParameter = 9999;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kAvatar = 0x16;
constexpr uint8_t kRepeat = 0x19;
constexpr uint8_t kEndOfText = 0x1A;
constexpr uint8_t kAvatarClearAttribute = 0x03;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

uint8_t At(std::string_view b, size_t i) { return static_cast<uint8_t>(b[i]); }

// Codes 0 to 15 set the foreground and brightness, 16 to 23 the background: 12 gives hue 4 and
// bright, 20 gives background 4. The range is not checked here, so callers must rule out codes
// above 23.
void ApplyPipe(Pen& pen, int code) {
  if (code < 16) {
    pen.fg = static_cast<uint8_t>(code & 7);
    pen.bright = code >= 8;
  } else {
    pen.bg = static_cast<uint8_t>(code - 16);
  }
}

// "|" and two digits at i, when they form a pipe colour code: its number.
int PipeCode(std::string_view b, size_t i) {
  if (i + 2 >= b.size() || !IsDigit(At(b, i + 1)) || !IsDigit(At(b, i + 2))) return -1;
  int code = (At(b, i + 1) - '0') * 10 + (At(b, i + 2) - '0');
  return code <= 23 ? code : -1;
}

// Text with pipe codes and nothing else.
void PutPipeText(CallerScreen& s, std::string_view text, bool colour) {
  for (size_t i = 0; i < text.size();) {
    int code = text[i] == '|' ? PipeCode(text, i) : -1;
    if (code >= 0) {
      // Without colour the code is still skipped, so its digits do not show as text.
      if (colour) ApplyPipe(s.pen, code);
      i += 3;
    } else {
      PutGlyph(s, At(text, i++));
    }
  }
}

void ShowPause(CallerScreen& s) {
  // Columns count from 1, so a cursor already at the start of a row gets no extra line end.
  if (s.x != 1) {
    CarriageReturn(s);
    LineFeed(s);
  }
  // The marker has its own colours; the pen is put back so that the text after it goes on as
  // before.
  Pen pen = s.pen;
  s.pen = Pen{};
  PutPipeText(s, kPauseMarker, s.coloured);
  s.pen = pen;
  CarriageReturn(s);
  LineFeed(s);
}

void Sgr(Pen& pen, int code) {
  if (code == 0) pen = Pen{};
  else if (code == 1) pen.bright = true;
  else if (code == 5) pen.blink = true;
  else if (code == 7) pen.reverse = true;
  else if (code == 8) pen.concealed = true;
  else if (code >= 30 && code <= 37) pen.fg = kAnsiOrder[code - 30];
  else if (code == 39) pen.fg = 7;
  else if (code >= 40 && code <= 47) pen.bg = kAnsiOrder[code - 40];
  else if (code == 49) pen.bg = 0;
}

// ESC [ J and ESC [ K, but for 2J.
void Erase(CallerScreen& s, uint8_t final, int how) {
  // A missing parameter arrives as -1 and counts as 0, from the cursor to the end. Values above 2
  // erase nothing.
  bool screen = final == 'J';
  if (how <= 0) EraseCells(s, s.x, s.y, kCallerColumns, screen ? kCallerRows : s.y);
  else if (how == 1) EraseCells(s, 1, screen ? 1 : s.y, s.x, s.y);
  else if (how == 2 && !screen) EraseCells(s, 1, s.y, kCallerColumns, s.y);
}

// A complete CSI sequence; missing parameters are -1.
void ApplyCsi(CallerScreen& s, uint8_t final, const int* p, int count) {
  // Missing and zero parameters both mean 1: ESC [ 5 H goes to row 5, column 1.
  auto at_least_one = [&](int k) { return k < count && p[k] > 0 ? p[k] : 1; };
  switch (final) {
    case 'm':
      // A missing parameter becomes 0, so a bare ESC [ m resets the pen.
      for (int k = 0; k < count; ++k) Sgr(s.pen, std::max(p[k], 0));
      break;
    case 'J':
      if (p[0] == 2) ClearVisible(s);
      else Erase(s, final, p[0]);
      break;
    case 'K': Erase(s, final, p[0]); break;
    case 'H':
    case 'f':
      // The sequence gives the row first, but MoveCursorTo takes the column first.
      MoveCursorTo(s, at_least_one(1), at_least_one(0));
      break;
    case 'A': MoveCursorBy(s, 0, -at_least_one(0)); break;
    case 'B': MoveCursorBy(s, 0, at_least_one(0)); break;
    case 'C': MoveCursorBy(s, at_least_one(0), 0); break;
    case 'D': MoveCursorBy(s, -at_least_one(0), 0); break;
    case 's': SaveCursor(s); break;
    case 'u': RestoreCursor(s); break;
    default: break;
  }
}

void AvatarAttribute(Pen& pen, uint8_t a) {
  pen.fg = a & 7;
  pen.bright = (a & 8) != 0;
  pen.bg = (a >> 4) & 7;
  pen.blink = (a & 0x80) != 0;
  pen.reverse = pen.concealed = false;
}

void ApplyAvatar(CallerScreen& s, uint8_t code, const uint8_t* a) {
  switch (code) {
    case 0x01: AvatarAttribute(s.pen, a[0]); break;
    case 0x02: s.pen.blink = true; break;
    case 0x03: MoveCursorBy(s, 0, -1); break;
    case 0x04: MoveCursorBy(s, 0, 1); break;
    case 0x05: MoveCursorBy(s, -1, 0); break;
    case 0x06: MoveCursorBy(s, 1, 0); break;
    case 0x07: ClearToRowEnd(s); break;
    case 0x08: MoveCursorTo(s, a[1], a[0]); break;
    default: break;
  }
}

// A byte that Text would only put on the screen.
constexpr bool PlainGlyph(uint8_t c) {
  switch (c) {
    case kEndOfText: case kEsc: case kAvatar: case kRepeat: case '@': case '|':
    case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0C: case 0x0D:
      return false;
    default:
      return true;
  }
}

// PlainGlyph of every byte, looked up: the renderer asks it of each one.
constexpr auto kPlainGlyphs = [] {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 256; ++c) plain[static_cast<size_t>(c)] = PlainGlyph(static_cast<uint8_t>(c));
  return plain;
}();

bool IsPlainGlyph(uint8_t c) { return kPlainGlyphs[c]; }

// The end of the run of plain glyphs from `from`. Sixteen bytes are looked
// at together for a control, "@" or "|"; those so marked are judged by the
// table, as a control may be a plain glyph.
size_t PlainRunEnd(std::string_view b, size_t from) {
  size_t i = from, n = b.size();
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(0x1F), at = _mm_set1_epi8('@'), bar = _mm_set1_epi8('|');
  while (i + 16 <= n) {
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + i));
    // A control is below 20h: its unsigned minimum with 1Fh is itself.
    __m128i marked = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(w, below), w),
                                  _mm_or_si128(_mm_cmpeq_epi8(w, at), _mm_cmpeq_epi8(w, bar)));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(marked)); mask != 0; mask &= mask - 1)
      if (size_t k = i + static_cast<size_t>(std::countr_zero(mask)); !IsPlainGlyph(At(b, k))) return k;
    i += 16;
  }
#endif
  while (i < n && IsPlainGlyph(At(b, i))) ++i;
  return i;
}

void StartCode(Rendering& r, In in) {
  r.in = in;
  r.have = 0;
  r.count = 0;
  // -1 marks a parameter with no digit yet, to tell it from a typed 0.
  r.current = -1;
  r.ignored = r.intermediate = false;
}

void Text(Rendering& r, uint8_t c) {
  CallerScreen& s = r.screen;
  switch (c) {
    case kEndOfText: r.in = In::kEnded; return;
    case kEsc: StartCode(r, In::kEscape); return;
    case kAvatar: StartCode(r, In::kAvatar); return;
    case kRepeat: StartCode(r, In::kRepeat); return;
    case '@': StartCode(r, In::kAtSign); return;
    case '|': StartCode(r, In::kPipe); return;
    case 0x07: return;
    case 0x08: Backspace(s); return;
    case 0x09: Tab(s); return;
    case 0x0A: LineFeed(s); return;
    case 0x0C:
      if (r.avatar) AvatarAttribute(s.pen, kAvatarClearAttribute);
      ClearVisible(s);
      return;
    case 0x0D: CarriageReturn(s); return;
    default: PutGlyph(s, c); return;
  }
}

// A byte inside a CSI sequence; false when it ends it unapplied.
bool Csi(Rendering& r, uint8_t c) {
  if (IsDigit(c)) {
    // The cap is applied at each digit, so a long run of digits cannot overflow the int.
    r.current = std::min((r.current < 0 ? 0 : r.current) * 10 + (c - '0'), kMaxParameter);
    r.ignored |= r.intermediate;
  } else if (c == ';') {
    if (r.count < Rendering::kMaxParameters) r.parameters[r.count++] = r.current;
    r.current = -1;
    r.ignored |= r.intermediate;
  } else if (c >= 0x3A && c <= 0x3F) {
    r.ignored = true;
  } else if (c >= 0x20 && c <= 0x2F) {
    r.intermediate = r.ignored = true;
  } else if (c >= 0x40 && c <= 0x7E) {
    // The last parameter has no ";" after it and is stored here, even when empty, so ApplyCsi can
    // count on p[0]. Parameters beyond the array's size are dropped.
    if (r.count < Rendering::kMaxParameters) r.parameters[r.count++] = r.current;
    if (!r.ignored) ApplyCsi(r.screen, c, r.parameters, r.count);
    r.in = In::kText;
  } else {
    // A control byte or one above 0x7E breaks the sequence off and is read again as text, so an
    // ESC here starts a new code.
    r.in = In::kText;
    return false;
  }
  return true;
}

// One byte in the code the renderer is in; false when the byte is to be
// read anew as text.
bool Feed(Rendering& r, uint8_t c) {
  CallerScreen& s = r.screen;
  switch (r.in) {
    case In::kText: Text(r, c); return true;
    case In::kEnded: return true;
    case In::kEscape:
      r.in = c == '[' ? In::kCsi : In::kText;
      return c == '[';
    case In::kCsi: return Csi(r, c);
    case In::kAvatar:
      r.code = c;
      if (c >= 0x01 && c <= 0x08) r.avatar = true;
      r.wanted = c == 0x01 ? 1 : c == 0x08 ? 2 : 0;
      r.in = r.wanted > 0 ? In::kAvatarArguments : In::kText;
      if (r.wanted == 0) ApplyAvatar(s, c, r.arguments);
      return true;
    case In::kAvatarArguments:
      r.arguments[r.have++] = c;
      if (r.have == r.wanted) {
        r.in = In::kText;
        ApplyAvatar(s, r.code, r.arguments);
      }
      return true;
    case In::kRepeat:
      r.arguments[r.have++] = c;
      if (r.have == 2) {
        r.in = In::kText;
        for (int n = r.arguments[1]; n > 0; --n) PutGlyph(s, r.arguments[0]);
      }
      return true;
    case In::kAtSign:
      r.in = In::kText;
      if (c == '9') ShowPause(s);
      if (c == '!' || c == '7' || c == '9') return true;
      PutGlyph(s, '@');
      return false;
    case In::kPipe:
      if (IsDigit(c) && r.have == 0) {
        r.code = c;
        r.have = 1;
        return true;
      }
      r.in = In::kText;
      if (IsDigit(c) && (r.code - '0') * 10 + (c - '0') <= 23) {
        ApplyPipe(s.pen, (r.code - '0') * 10 + (c - '0'));
        return true;
      }
      PutGlyph(s, '|');
      if (r.have == 1) PutGlyph(s, r.code);
      return false;
  }
  return true;
}

}  // namespace

void RenderPiece(Rendering& r, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size() && r.in != In::kEnded;) {
    // Runs of plain glyphs go a row at a time: most of any bulletin.
    size_t end = r.in == In::kText ? PlainRunEnd(bytes, i) : i;
    if (end > i) {
      PutGlyphs(r.screen, bytes.substr(i, end - i));
      i = end;
    } else if (int code = r.in == In::kText && At(bytes, i) == '|' ? PipeCode(bytes, i) : -1; code >= 0) {
      // A whole pipe code in the piece, as Feed would take it byte by byte.
      ApplyPipe(r.screen.pen, code);
      i += 3;
    } else {
      if (!Feed(r, At(bytes, i))) Feed(r, At(bytes, i));
      ++i;
    }
  }
}

void FinishRendering(Rendering& r) {
  CallerScreen& s = r.screen;
  // A held "@" or "|" is text when nothing follows it; an unfinished escape, AVATAR or repeat code
  // is dropped without a trace.
  if (r.in == In::kAtSign) PutGlyph(s, '@');
  if (r.in == In::kPipe) {
    PutGlyph(s, '|');
    if (r.have == 1) PutGlyph(s, r.code);
  }
  r.in = In::kEnded;
  EndOfText(s);
}

bool IsAvatarName(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && (ext[1] | 0x20) == 'a' && (ext[2] | 0x20) == 'v' && (ext[3] | 0x20) == 't';
}

CallerScreen RenderBulletin(std::string_view bytes, bool avatar) {
  Rendering r;
  r.avatar = avatar;
  RenderPiece(r, bytes);
  FinishRendering(r);
  return std::move(r.screen);
}
