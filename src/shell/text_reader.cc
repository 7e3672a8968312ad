// The reading rules of DOS text files over a buffered descriptor.
#include "shell/text_reader.h"

#include <sys/types.h>

#include <cerrno>

#include "shell/file_lock.h"
#include "shell/host.h"
#include "shell/paths.h"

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

}  // namespace

TextReader::~TextReader() {
  if (fd_ >= 0) HostClose(fd_);
}

void TextReader::Open(const std::string& dos_name, Where where) {
  off_t size = 0;
  fd_ = OpenForReading(dos_name, ReadLock::kShared, &path_, &size, where);
  buf_.resize(kBufferSize);
}

// The next byte, not consumed; -1 at 1A or the end.
int TextReader::Peek(Where where) {
  if (ended_) return -1;
  if (pos_ == len_) {
    ssize_t n = HostRead(fd_, buf_.data(), buf_.size());
    if (n < 0) RunErrorForErrno(errno, path_, where);
    if (n == 0) {
      // Nothing more is read: a writer waiting for the lock may go on.
      UnlockFile(fd_, path_, where);
      ended_ = true;
      return -1;
    }
    pos_ = 0;
    len_ = static_cast<size_t>(n);
  }
  if (buf_[pos_] == kEndOfText) {
    ended_ = true;
    return -1;
  }
  return buf_[pos_];
}

std::string TextReader::ReadLine(Where where) {
  std::string line;
  for (int c; line.size() < kShortStringMax && (c = Peek(where)) >= 0 && c != '\r';) {
    line += static_cast<char>(c);
    ++pos_;
  }
  return line;
}

void TextReader::SkipLine(Where where) {
  for (int c; (c = Peek(where)) >= 0;) {
    ++pos_;
    if (c == '\r') {
      if (Peek(where) == '\n') ++pos_;
      return;
    }
  }
}

int32_t TextReader::ReadNumber(Where where) {
  int c;
  while ((c = Peek(where)) >= 0 && c <= 0x20) ++pos_;
  if (c < 0) return 0;
  std::string token;
  while ((c = Peek(where)) > 0x20) {
    if (token.size() < kTokenLookedAt) token += static_cast<char>(c);
    ++pos_;
  }
  int32_t value = 0;
  if (!ParseNumber(token, &value))
    RunErrorOn(kBadNumber, path_, "invalid number \"" + token + "\"", where);
  return value;
}

void TextReader::Close(Where where) {
  int fd = fd_;
  fd_ = -1;
  if (HostClose(fd) != 0) RunErrorForErrno(errno, path_, where);
}
