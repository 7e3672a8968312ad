// The renderer: a bulletin's bytes, one code at a time, onto the model of
// a caller's terminal.
#include "preview/render.h"

#include <algorithm>

namespace {

constexpr int kMaxParameters = 16;
constexpr int kMaxParameter = 9999;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kAvatar = 0x16;
constexpr uint8_t kRepeat = 0x19;
constexpr uint8_t kEndOfText = 0x1A;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

uint8_t At(std::string_view b, size_t i) { return static_cast<uint8_t>(b[i]); }

// "|" and two digits at i, when they form a pipe colour code: its number.
int PipeCode(std::string_view b, size_t i) {
  if (i + 2 >= b.size() || !IsDigit(At(b, i + 1)) || !IsDigit(At(b, i + 2))) return -1;
  int code = (At(b, i + 1) - '0') * 10 + (At(b, i + 2) - '0');
  return code <= 23 ? code : -1;
}

void ApplyPipe(Pen& pen, int code) {
  if (code < 16) {
    pen.fg = static_cast<uint8_t>(code & 7);
    pen.bright = code >= 8;
  } else {
    pen.bg = static_cast<uint8_t>(code - 16);
  }
}

// Text with pipe codes and nothing else.
void PutPipeText(CallerScreen& s, std::string_view text, bool colour) {
  for (size_t i = 0; i < text.size();) {
    int code = text[i] == '|' ? PipeCode(text, i) : -1;
    if (code >= 0) {
      if (colour) ApplyPipe(s.pen, code);
      i += 3;
    } else {
      PutGlyph(s, At(text, i++));
    }
  }
}

void ShowPause(CallerScreen& s) {
  if (s.x != 1) {
    CarriageReturn(s);
    LineFeed(s);
  }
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
  else if (code >= 30 && code <= 37) pen.fg = kAnsiOrder[code - 30];
  else if (code == 39) pen.fg = 7;
  else if (code >= 40 && code <= 47) pen.bg = kAnsiOrder[code - 40];
  else if (code == 49) pen.bg = 0;
}

// A complete CSI sequence; missing parameters are -1.
void ApplyCsi(CallerScreen& s, uint8_t final, const int* p, int count) {
  auto at_least_one = [&](int k) { return k < count && p[k] > 0 ? p[k] : 1; };
  switch (final) {
    case 'm':
      for (int k = 0; k < count; ++k) Sgr(s.pen, std::max(p[k], 0));
      break;
    case 'J':
      if (p[0] == 2) ClearVisible(s);
      break;
    case 'H':
    case 'f':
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

// ESC [ at i. Returns where the next code starts.
size_t Csi(CallerScreen& s, std::string_view b, size_t i) {
  int params[kMaxParameters];
  int count = 0;
  int current = -1;
  bool ignored = false;  // private parameters or intermediate bytes
  bool intermediate = false;
  for (size_t j = i + 2; j < b.size(); ++j) {
    uint8_t c = At(b, j);
    if (IsDigit(c)) {
      current = std::min((current < 0 ? 0 : current) * 10 + (c - '0'), kMaxParameter);
      ignored |= intermediate;
    } else if (c == ';') {
      if (count < kMaxParameters) params[count++] = current;
      current = -1;
      ignored |= intermediate;
    } else if (c >= 0x3A && c <= 0x3F) {
      ignored = true;
    } else if (c >= 0x20 && c <= 0x2F) {
      intermediate = ignored = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      if (count < kMaxParameters) params[count++] = current;
      if (!ignored) ApplyCsi(s, c, params, count);
      return j + 1;
    } else {
      return j;
    }
  }
  return b.size();
}

size_t Escape(CallerScreen& s, std::string_view b, size_t i) {
  if (i + 1 >= b.size()) return b.size();
  if (b[i + 1] != '[') return i + 1;
  return Csi(s, b, i);
}

void AvatarAttribute(Pen& pen, uint8_t a) {
  pen.fg = a & 7;
  pen.bright = (a & 8) != 0;
  pen.bg = (a >> 4) & 7;
  pen.blink = (a & 0x80) != 0;
  pen.reverse = false;
}

size_t Avatar(CallerScreen& s, std::string_view b, size_t i) {
  if (i + 1 >= b.size()) return b.size();
  switch (At(b, i + 1)) {
    case 0x01:
      if (i + 2 >= b.size()) return b.size();
      AvatarAttribute(s.pen, At(b, i + 2));
      return i + 3;
    case 0x02: s.pen.blink = true; break;
    case 0x03: MoveCursorBy(s, 0, -1); break;
    case 0x04: MoveCursorBy(s, 0, 1); break;
    case 0x05: MoveCursorBy(s, -1, 0); break;
    case 0x06: MoveCursorBy(s, 1, 0); break;
    case 0x07: ClearToRowEnd(s); break;
    case 0x08:
      if (i + 3 >= b.size()) return b.size();
      MoveCursorTo(s, At(b, i + 3), At(b, i + 2));
      return i + 4;
    default: break;
  }
  return i + 2;
}

size_t Repeat(CallerScreen& s, std::string_view b, size_t i) {
  if (i + 2 >= b.size()) return b.size();
  for (int n = At(b, i + 2); n > 0; --n) PutGlyph(s, At(b, i + 1));
  return i + 3;
}

size_t AtSign(CallerScreen& s, std::string_view b, size_t i) {
  uint8_t next = i + 1 < b.size() ? At(b, i + 1) : 0;
  if (next == '!' || next == '7') return i + 2;
  if (next == '9') {
    ShowPause(s);
    return i + 2;
  }
  PutGlyph(s, '@');
  return i + 1;
}

// One code or character at i; returns where the next one starts.
size_t Step(CallerScreen& s, std::string_view b, size_t i) {
  uint8_t c = At(b, i);
  switch (c) {
    case kEndOfText: return b.size();
    case kEsc: return Escape(s, b, i);
    case kAvatar: return Avatar(s, b, i);
    case kRepeat: return Repeat(s, b, i);
    case '@': return AtSign(s, b, i);
    case '|': {
      int code = PipeCode(b, i);
      if (code < 0) break;
      ApplyPipe(s.pen, code);
      return i + 3;
    }
    case 0x07: return i + 1;
    case 0x08: Backspace(s); return i + 1;
    case 0x09: Tab(s); return i + 1;
    case 0x0A: LineFeed(s); return i + 1;
    case 0x0C: ClearVisible(s); return i + 1;
    case 0x0D: CarriageReturn(s); return i + 1;
    default: break;
  }
  PutGlyph(s, c);
  return i + 1;
}

}  // namespace

CallerScreen RenderBulletin(std::string_view bytes) {
  CallerScreen s = NewCallerScreen();
  for (size_t i = 0; i < bytes.size();) i = Step(s, bytes, i);
  EndOfText(s);
  return s;
}
