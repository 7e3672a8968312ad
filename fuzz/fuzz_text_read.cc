// Fuzz target: the text file's whole-line read, line skip and number read
// on arbitrary bytes, each result compared with a plain model of the
// reading rules; and appends and creates of arbitrary content, compared
// with what must reach the file.
//
// Input: byte 0 the mode, bytes 1-4 sixteen two-bit operations (cycled),
// the rest the file. Modes (bits 0-1): 0 read, 1 read behind a blank line
// of about 64 KiB (so that lines and tokens straddle the read buffer),
// 2 append, 3 create; bit 2 reads with the line ends of any editor, as the
// settings file is read.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "files/files.h"
#include "fuzz_support.h"
#include "text_model.h"

namespace {

constexpr size_t kHeader = 5;
constexpr int kOps = 16;
enum Op { kReadLine, kSkipLine, kReadWholeLine, kReadNumber };

std::string Show(std::string_view s) { return EscapeForLog(s.substr(0, 80)); }

void CheckReads(std::string_view content, const uint8_t* ops, bool any_editor) {
  WriteWhole("IN.TXT", content);
  TextModel model(content, any_editor);
  TextFile file;
  file.Assign("IN.TXT");
  Outcome opened = RunToEnd([&] {
    if (any_editor) file.OpenReadAnyLineEnds();
    else file.OpenRead();
  });
  if (opened.kind != Outcome::kReturned) Broken("open failed: %s", opened.detail.c_str());
  size_t last_progress = 0;
  for (size_t step = 0; step < 2 * content.size() + 64; ++step) {
    int op = (ops[(step % kOps) / 4] >> (2 * (step % 4))) & 3;
    size_t before = model.pos;
    std::string got, want;
    int32_t got_number = 0, want_number = 0;
    Outcome o = RunToEnd([&] {
      switch (op) {
        case kReadLine: got = file.ReadLine(); break;
        case kSkipLine: file.SkipLine(); break;
        case kReadWholeLine: got = file.ReadWholeLine(); break;
        case kReadNumber: got_number = file.ReadNumber(); break;
      }
    });
    bool want_ok = true;
    switch (op) {
      case kReadLine: want = model.ReadLine(); break;
      case kSkipLine: model.SkipLine(); break;
      case kReadWholeLine:
        want = model.ReadLine();
        model.SkipLine();
        break;
      case kReadNumber: want_ok = model.ReadNumber(&want_number); break;
    }
    if (!want_ok) {
      if (o.kind != Outcome::kRunError || o.code != 106)
        Broken("step %zu: a bad number read as %d (ending %d code %d)", step, got_number, o.kind,
               o.code);
      return;
    }
    if (o.kind != Outcome::kReturned)
      Broken("step %zu op %d: ended with %d: %s", step, op, o.code, o.detail.c_str());
    if (got != want)
      Broken("step %zu op %d: read \"%s\", not \"%s\"", step, op, Show(got).c_str(),
             Show(want).c_str());
    if (got_number != want_number)
      Broken("step %zu: number %d, not %d", step, got_number, want_number);
    if (model.pos != before) last_progress = step;
    if (model.pos == model.end || step - last_progress > 4 * kOps) break;
  }
  file.Close();
}

void CheckAppend(std::string_view content, const uint8_t* ops) {
  WriteWhole("OLD.TXT", content);
  std::string added(reinterpret_cast<const char*>(ops), 4);
  size_t tail = content.size() > 128 ? content.size() - 128 : 0;
  size_t cut = content.find('\x1A', tail);
  std::string want(content.substr(0, cut));
  want += added;
  want += "\r\n";
  TextFile file;
  file.Assign("OLD.TXT");
  Outcome o = RunToEnd([&] {
    file.Append();
    file.WriteLine(added);
    file.Commit();
  });
  if (o.kind != Outcome::kReturned) Broken("append failed: %s", o.detail.c_str());
  if (ReadWhole("OLD.TXT") != want) Broken("append wrote the wrong bytes");
}

void CheckCreate(std::string_view content, const uint8_t* ops) {
  if (content.size() % 3 == 0) WriteWhole("NEW.TXT", "previous content");
  TextFile file;
  file.Assign("new.txt");
  Outcome o = RunToEnd([&] {
    file.Create();
    // Pieces of the content in sizes taken from the operations.
    size_t at = 0;
    for (int i = 0; at < content.size(); i = (i + 1) % 4) {
      size_t piece = 1 + ops[i] * 7u;
      file.Write(content.substr(at, piece));
      at += piece;
    }
    file.Commit();
  });
  if (o.kind != Outcome::kReturned) Broken("create failed: %s", o.detail.c_str());
  std::string name = content.size() % 3 == 0 ? "NEW.TXT" : "new.txt";
  if (ReadWhole(name) != content) Broken("create wrote the wrong bytes to %s", name.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  FuzzFolder();
  EmptyFuzzFolder();
  std::string_view content(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
  const uint8_t* ops = data + 1;
  const bool any_editor = (data[0] & 4) != 0;
  switch (data[0] & 3) {
    case 0: CheckReads(content, ops, any_editor); break;
    case 1: {
      // A blank line of 64 KiB less a little, then the content.
      std::string padded(65534 - data[1] % 32, ' ');
      padded += "\r\n";
      padded += content;
      CheckReads(padded, ops, any_editor);
      break;
    }
    case 2: CheckAppend(content, ops); break;
    case 3: CheckCreate(content, ops); break;
  }
  if (!NamesStartingWith(FuzzFolder(), kTemporaryPrefix).empty()) Broken("a temporary file is left");
  return 0;
}
