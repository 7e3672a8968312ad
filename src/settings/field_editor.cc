// The field editor. Positions are counted from 1, as the cursor is shown:
// position p is value[p - 1], shown in column x0 + p - 1.
#include "settings/field_editor.h"

#include "console/console.h"
#include "files/files.h"

namespace {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kExtended = 0;
// The byte that ends a text file: typed into a value, it would end the
// settings file there and lose every setting after it (Ctrl-Z types it).
constexpr uint8_t kEndOfFileMark = 0x1A;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kInsert = 0x52;
constexpr uint8_t kDelete = 0x53;

// Removes the character at p; the rest of the field moves left and its last
// cell becomes a blank. Characters behind the field stay where they are.
void CloseUp(std::string& value, int p, int w) {
  if (w < 1) return;
  for (int i = p; i <= w - 1; ++i) value[i - 1] = value[i];
  value[w - 1] = ' ';
}

void Type(std::string& value, int& p, int w, bool insert, uint8_t key) {
  if (insert && p + 1 <= w) {
    for (int i = w; i >= p + 1; --i) value[i - 1] = value[i - 2];
  }
  // Behind the text (a full field, cursor not moved yet) the byte is not
  // taken, so the value never grows.
  if (p <= static_cast<int>(value.size())) value[p - 1] = static_cast<char>(key);
  ++p;
  if (p > w) p = w < 1 ? 1 : w;
}

void Redraw(const std::string& value, int w, int x0, int y0, int p) {
  MoveCursor(x0, y0);
  Write(std::string_view(value).substr(0, w));
  MoveCursor(x0 + p - 1, y0);
}

// Blanks at and before the last cell go; whatever stands behind the field
// closes up.
void TrimField(std::string& value, int w) {
  int i = w;
  while (i >= 1 && i <= static_cast<int>(value.size()) && value[i - 1] == ' ') {
    value.erase(static_cast<size_t>(i - 1), 1);
    --i;
  }
}

}  // namespace

bool EditField(std::string& value, uint8_t width) {
  const int w = width;
  if (value.size() > kShortStringMax) value.resize(kShortStringMax);
  bool insert = true;
  // An int, not a byte: a 255-character value puts the cursor behind it
  // (position 256) like any shorter one, and nothing wraps round.
  int p = static_cast<int>(value.size()) + 1;
  const int x0 = CursorX();
  const int y0 = CursorY();
  if (static_cast<int>(value.size()) < w) value.append(static_cast<size_t>(w) - value.size(), ' ');
  Write(value);
  MoveCursor(x0 + p - 1, y0);
  for (;;) {
    // Nothing is typed unseen behind the notice of a terminal too small.
    uint8_t key = ReadShownKey();
    if (key == kEnter) break;
    if (key == kEsc) {
      value.clear();
      return false;
    }
    if (key == kBackspace) {
      if (p != 1) {
        --p;
        CloseUp(value, p, w);
      }
    } else if (key == kExtended) {
      switch (ReadKey()) {
        case kLeft:
          if (p > 1) --p;
          break;
        case kRight:
          if (p < static_cast<int>(value.size())) ++p;
          break;
        case kInsert:
          insert = !insert;
          break;
        case kDelete:
          CloseUp(value, p, w);
          break;
        default:
          break;
      }
    } else if (key != kEndOfFileMark) {
      Type(value, p, w, insert, key);
    }
    Redraw(value, w, x0, y0, p);
  }
  TrimField(value, w);
  return true;
}
