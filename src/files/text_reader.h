// A text file open for reading: its bytes through one buffer up to the byte
// 1A or the end of the file, and the line, skip and number reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "files/paths.h"

// How the lines of a file end: as in DOS text (a CR, and one LF right
// after it belonging to it), or as any editor may have saved them: a file
// with no CR LF anywhere ends its lines at LF (a CR still ends one), any
// other file is DOS text, and a UTF-8 byte order mark at the start is
// skipped.
enum class LineEnds { kDos, kAnyEditor };

// The longest text a short string holds.
constexpr size_t kShortStringMax = 255;

class TextReader {
 public:
  TextReader() = default;
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  void Open(const std::string& dos_name, Where where, LineEnds ends = LineEnds::kDos);
  // Bytes up to the next line end, at most 255; stops in front of 1A or
  // the end.
  std::string ReadLine(Where where);
  // Past the next line end: a CR and one LF right after it.
  void SkipLine(Where where);
  // Bytes of 20h or less skipped, then a token of an optional sign and
  // decimal digits (below 2^31) or "$" and hex digits (32 bits); only its
  // first 32 bytes count. 0 at the end of the file; any other token is
  // run-time error 106, whose message shows the line the read began on
  // and, when the skip passed line ends, the line of the token, each as it
  // stands in the file (at most 255 bytes).
  int32_t ReadNumber(Where where);
  // True once nothing is left to read: the end of the file or its 1A.
  bool AtEnd(Where where);
  void Close(Where where);

  const std::string& Path() const { return path_; }
  // The line the byte 1A stands on, once a read has stopped in front of it;
  // 0 before that, and where the file just ends.
  int EndMarkLine() const { return at_mark_ ? line_ : 0; }

 private:
  int Peek(Where where);
  // Peek for a message only: a failing read ends the data, not the process.
  int PeekQuietly();
  int PeekOr(const Where* where);
  bool IsLineEnd(int c) const { return c == '\r' || (lf_ends_ && c == '\n'); }
  // For LineEnds::kAnyEditor: whether the file holds CR LF, and where its
  // text starts: in the buffer where one buffer told, else the descriptor
  // is left there.
  void JudgeLineEnds(Where where);
  // The next bytes of the span into the buffer: their count, 0 at its end.
  ssize_t ReadBuffer();

  std::string path_;
  int fd_ = -1;
  ReadSpan span_;
  int64_t read_ = 0;  // of the span, into the buffer
  std::unique_ptr<uint8_t[]> buf_;  // of kBufferSize bytes, never zeroed first
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = false;  // 1A or the physical end reached
  bool at_mark_ = false;  // ended by 1A
  int line_ = 1;        // lines counted from 1; a line end ends one
  bool lf_ends_ = false;  // a lone LF ends a line too
};
