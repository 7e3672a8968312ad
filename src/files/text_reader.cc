// The reading rules of DOS text files over a buffered descriptor.
#include "files/text_reader.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>

#include "base/host.h"
#include "files/lock.h"
#include "files/paths.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kTokenLookedAt = 32;
constexpr uint8_t kEndOfText = 0x1A;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseNumber(std::string_view token, int32_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  uint64_t v = 0;
  if (i < token.size() && token[i] == '$') {
    if (++i == token.size()) return false;
    for (; i < token.size(); ++i) {
      int d = HexDigit(token[i]);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFull) return false;
    }
  } else {
    if (i == token.size()) return false;
    for (; i < token.size(); ++i) {
      if (token[i] < '0' || token[i] > '9') return false;
      v = v * 10 + static_cast<uint64_t>(token[i] - '0');
      if (v >= 0x80000000ull) return false;
    }
  }
  uint32_t u = static_cast<uint32_t>(v);
  if (negative) u = 0u - u;
  *value = static_cast<int32_t>(u);
  return true;
}

// Up to one byte more than a short string, so that a longer text shows
// as cut.
void KeepShown(std::string& text, int c) {
  if (text.size() <= kShortStringMax) text += static_cast<char>(c);
}

std::string Quoted(const std::string& text) {
  if (text.size() <= kShortStringMax) return "\"" + text + "\"";
  return "\"" + text.substr(0, kShortStringMax) + "\"...";
}

struct Line {
  int number;
  std::string text;
};

// "PATH line 11 "6x y": "6x" is not a number", and when the read went on
// past line 11: "PATH line 11 "" holds no number, so it was read from line
// 12: "Y" is not a number". A line that is the token alone is not repeated.
std::string NotANumber(const std::string& path, const Line& first, const Line& last,
                       const std::string& token) {
  std::string detail = ShownPath(path) + " line " + std::to_string(first.number);
  if (last.number != first.number)
    detail += " " + Quoted(first.text) + " holds no number, so it was read from line " +
              std::to_string(last.number);
  if (last.text != token) detail += " " + Quoted(last.text);
  return detail + ": " + Quoted(token) + " is not a number";
}

}  // namespace

TextReader::~TextReader() {
  if (fd_ >= 0) HostClose(fd_);
}

void TextReader::Open(const std::string& dos_name, Where where, LineEnds ends) {
  fd_ = OpenForReading(dos_name, ReadLock::kShared, &path_, &span_, where);
  buf_ = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
  if (ends == LineEnds::kAnyEditor) JudgeLineEnds(where);
}

void TextReader::JudgeLineEnds(Where where) {
  static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  bool crlf = false, bom = false, after_cr = false;
  int buffers = 0;
  size_t first = 0;
  for (ssize_t n; !crlf && (n = ReadBuffer()) != 0;) {
    if (n < 0) RunErrorForErrno(errno, path_, where);
    // A huge file without CR LF is read to its end here: Break must end it.
    EndIfBreak();
    if (buffers == 0) bom = n >= 3 && std::memcmp(buf_.get(), kByteOrderMark, 3) == 0;
    for (ssize_t i = 0; i < n && !crlf; ++i) {
      crlf = after_cr && buf_[static_cast<size_t>(i)] == '\n';
      after_cr = buf_[static_cast<size_t>(i)] == '\r';
    }
    if (buffers++ == 0) first = static_cast<size_t>(n);
  }
  lf_ends_ = !crlf;
  // Judged from its first buffer (a settings file always is): read on
  // from there, not again.
  if (buffers <= 1) {
    pos_ = bom ? 3 : 0;
    len_ = first;
    return;
  }
  read_ = bom ? 3 : 0;
  if (HostSeek(fd_, span_.start + read_) < 0) RunErrorForErrno(errno, path_, where);
}

ssize_t TextReader::ReadBuffer() {
  ssize_t n = HostRead(fd_, buf_.get(), SpanAllows(span_, read_, kBufferSize));
  if (n > 0) read_ += n;
  return n;
}

// The next byte, not consumed; -1 at 1A or the end.
int TextReader::Peek(Where where) { return PeekOr(&where); }

int TextReader::PeekQuietly() { return PeekOr(nullptr); }

// A failing read ends the process at `where`; without one, only the data.
int TextReader::PeekOr(const Where* where) {
  if (ended_) return -1;
  if (pos_ == len_) {
    // Once a buffer: a line or a skip may run through a file of any size.
    if (where) EndIfBreak();
    ssize_t n = ReadBuffer();
    if (n < 0 && where) RunErrorForErrno(errno, path_, *where);
    if (n <= 0) {
      // Nothing more is read: a writer waiting for the lock may go on. A
      // read for a message only leaves that to the end, which is near.
      if (n == 0 && where) UnlockFile(fd_, path_, *where);
      ended_ = true;
      return -1;
    }
    pos_ = 0;
    len_ = static_cast<size_t>(n);
  }
  if (buf_[pos_] == kEndOfText) {
    ended_ = at_mark_ = true;
    return -1;
  }
  return buf_[pos_];
}

bool TextReader::AtEnd(Where where) { return Peek(where) < 0; }

std::string TextReader::ReadLine(Where where) {
  std::string line;
  for (int c; line.size() < kShortStringMax && (c = Peek(where)) >= 0 && !IsLineEnd(c);) {
    line += static_cast<char>(c);
    ++pos_;
  }
  return line;
}

void TextReader::SkipLine(Where where) {
  for (int c; (c = Peek(where)) >= 0;) {
    ++pos_;
    if (IsLineEnd(c)) {
      ++line_;
      if (c == '\r' && Peek(where) == '\n') ++pos_;
      return;
    }
  }
}

int32_t TextReader::ReadNumber(Where where) {
  // The lines passed, as they stand, for the message of a bad token.
  const int first = line_;
  std::string first_text, text;
  bool after_cr = false;
  int c;
  while ((c = Peek(where)) >= 0 && c <= 0x20) {
    ++pos_;
    if (IsLineEnd(c)) {
      if (line_ == first) first_text = text;
      ++line_;
      text.clear();
      after_cr = c == '\r';
      continue;
    }
    if (c != '\n' || !after_cr) KeepShown(text, c);
    after_cr = false;
  }
  if (c < 0) return 0;
  std::string token, shown;
  while ((c = Peek(where)) > 0x20) {
    if (token.size() < kTokenLookedAt) token += static_cast<char>(c);
    KeepShown(shown, c);
    ++pos_;
  }
  int32_t value = 0;
  if (ParseNumber(token, &value)) return value;
  // The rest of the token's line, for the message only.
  text += shown;
  while (text.size() <= kShortStringMax && (c = PeekQuietly()) >= 0 && !IsLineEnd(c)) {
    text += static_cast<char>(c);
    ++pos_;
  }
  RunError(kBadNumber, NotANumber(path_, {first, first_text}, {line_, text}, shown), where);
}

void TextReader::Close(Where where) {
  int fd = fd_;
  fd_ = -1;
  if (HostClose(fd) != 0) RunErrorForErrno(errno, path_, where);
}
