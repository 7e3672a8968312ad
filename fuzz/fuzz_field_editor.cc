// Fuzz target: the field editor on arbitrary starting values, widths,
// places and key streams, against a plain model of its algorithm. Before
// every key the cursor must stand where the model has it, the field's cells
// must show the model's value, and the screen cursor must stay on the 80 x
// 25 screen; the value never exceeds 255 characters and the edit ends with
// the model's value (after Enter or Esc, or where the keys ran out).
//
// Input: width byte, column byte, row byte, then the starting value and the
// key bytes as two parts.
#include <cstdint>
#include <memory>
#include <string>

#include "base/run_error.h"
#include "console/console.h"
#include "files/files.h"
#include "fuzz_support.h"
#include "settings/field_editor.h"

namespace {

// The field editor's algorithm, positions counted from 1.
struct FieldModel {
  std::string value;
  int w;
  int p;
  bool insert = true;
  bool done = false;

  FieldModel(std::string start, int width) : value(std::move(start)), w(width) {
    if (value.size() > 255) value.resize(255);
    p = static_cast<int>(value.size()) + 1;
    if (static_cast<int>(value.size()) < w) value.resize(static_cast<size_t>(w), ' ');
  }
  char& At(int i) { return value[static_cast<size_t>(i - 1)]; }
  int Length() const { return static_cast<int>(value.size()); }

  void CloseUp() {
    for (int i = p; i <= w - 1; ++i) At(i) = At(i + 1);
    At(w) = ' ';
  }

  void Key(uint8_t key, uint8_t scan) {
    if (key == 13) {
      Finish();
    } else if (key == 27) {
      value.clear();
      Finish();
    } else if (key == 8) {
      if (p != 1) {
        --p;
        CloseUp();
      }
    } else if (key == 0) {
      if (scan == 0x4B && p > 1) --p;
      if (scan == 0x4D && p < Length()) ++p;
      if (scan == 0x52) insert = !insert;
      if (scan == 0x53) CloseUp();
    } else if (key != 0x1A) {  // 1A would end the settings file: not typed
      if (insert && p + 1 <= w)
        for (int i = w; i >= p + 1; --i) At(i) = At(i - 1);
      if (p <= Length()) At(p) = static_cast<char>(key);
      ++p;
      if (p > w) p = w;
    }
  }

  void Finish() {
    for (int i = w; i >= 1 && i <= Length() && At(i) == ' '; --i) value.erase(static_cast<size_t>(i - 1), 1);
    done = true;
  }
};

bool HasActingBytes(std::string_view s) {
  for (char c : s)
    if (c == 7 || c == 8 || c == 10 || c == 13) return true;
  return false;
}

// Keys that check the screen against the model before each one is given.
class CheckedKeys : public KeyInput {
 public:
  CheckedKeys(std::string keys, FieldModel* model, int x0, int y0)
      : keys_(std::move(keys)), model_(model), x0_(x0), y0_(y0) {}

  int ReadByte() override {
    Check();
    if (at_ == keys_.size()) return -1;
    uint8_t key = static_cast<uint8_t>(keys_[at_++]);
    if (!second_) {
      if (key == 0) {
        second_ = true;
      } else {
        model_->Key(key, 0);
        ++keys_seen_;
      }
    } else {
      second_ = false;
      model_->Key(0, key);
      ++keys_seen_;
    }
    return key;
  }
  void Restore() override {}

 private:
  void Check() {
    const Screen& screen = ConsoleScreen();
    if (screen.x < 1 || screen.x > kColumns || screen.y < 1 || screen.y > kRows)
      Broken("cursor off the screen at %d,%d", screen.x, screen.y);
    const FieldModel& m = *model_;
    if (m.Length() > 255) Broken("value of %d characters", m.Length());
    if (m.p < 1 || m.p > std::max(m.w, m.Length()) + 1)
      Broken("model cursor %d out of range", m.p);  // the model itself
    if (second_) return;  // the scan code of a key is read before any redraw
    int want_x = x0_ + m.p - 1;
    if (want_x <= kColumns && (screen.x != want_x || screen.y != y0_))
      Broken("cursor at %d,%d, not %d,%d (p %d, w %d, length %d)", screen.x, screen.y, want_x, y0_,
             m.p, m.w, m.Length());
    // The cells of the field, where they fit on the row without acting bytes.
    size_t shown = keys_seen_ == 0 ? m.value.size() : static_cast<size_t>(m.w);
    std::string_view cells = std::string_view(m.value).substr(0, shown);
    if (x0_ + static_cast<int>(cells.size()) - 1 <= kColumns - 1 && !HasActingBytes(cells)) {
      std::string row = ScreenRow(screen, y0_);
      if (row.compare(static_cast<size_t>(x0_ - 1), cells.size(), cells) != 0)
        Broken("field shows \"%s\", not \"%s\"",
               EscapeForLog(row.substr(static_cast<size_t>(x0_ - 1), cells.size())).c_str(),
               EscapeForLog(cells).c_str());
    }
  }

  std::string keys_;
  size_t at_ = 0;
  FieldModel* model_;
  int x0_, y0_;
  bool second_ = false;
  int keys_seen_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  int width = 1 + data[0] % 255;
  int x0 = 1 + data[1] % kColumns;
  int y0 = 1 + data[2] % kRows;
  std::vector<std::string> parts = SplitParts(data + 3, size - 3, 2);
  FieldModel model(parts[0], width);
  ConsoleSetBackends(MakeSilentOutput(), std::make_unique<CheckedKeys>(parts[1], &model, x0, y0));
  ClearScreen();
  MoveCursor(x0, y0);
  std::string value = parts[0];
  Outcome o = RunToEnd([&] { EditField(value, static_cast<uint8_t>(width)); });
  if (o.kind == Outcome::kReturned) {
    if (!model.done) Broken("the edit ended without Enter or Esc");
  } else if (o.kind != Outcome::kBreak || model.done) {
    Broken("the edit ended with %d (code %d) after %s", o.kind, o.code, model.done ? "Enter or Esc" : "the keys");
  }
  if (value.size() > 255) Broken("value of %zu characters", value.size());
  if (value != model.value)
    Broken("value \"%s\", not \"%s\"", EscapeForLog(value).c_str(), EscapeForLog(model.value).c_str());
  return 0;
}
