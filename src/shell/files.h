// The file layer: DOS-style names mapped onto host paths, text files read
// line by line and written by whole-file replacement, fixed-size record
// files opened read-only, and the existence test. Every failure ends the
// process through RunError, naming the file; `where` is the caller's place.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

using Where = std::source_location;

// The longest text a short string holds.
constexpr size_t kShortStringMax = 255;

// A DOS-style path as the host opens it: "\" becomes "/", runs of
// separators count as one, a leading drive letter is dropped, and a
// component missing under its exact name matches a directory entry that
// equals it ignoring ASCII case (the first in byte order).
std::string MapPath(std::string_view dos_path);

// True only for a regular file that can be opened for reading. Never fails.
bool FileExists(std::string_view dos_name);

// Removes every temporary file of an unfinished replacement. Safe to call
// more than once; main calls it at every end but the normal one.
void RemoveTemporaryFiles();

// Async-signal-safe form of RemoveTemporaryFiles, for fatal signals.
void RemoveTemporaryFilesFromSignal();

// What an append does to the end of a text file before it writes: the text
// is cut at the first 1A among its last 128 bytes.
void CutAtEndOfFileMark(std::string& text);

// Every byte of a file, read-only: a missing file is run-time error 2
// naming it, a directory 5, and so on.
std::string ReadWholeFile(std::string_view dos_name, Where where = Where::current());

struct TextFileState;

// A named text file. Opening a file that is open closes (and, for one being
// written, abandons) it first.
class TextFile {
 public:
  TextFile();
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void Assign(std::string_view dos_name);
  const std::string& Name() const;  // as assigned

  void OpenRead(Where where = Where::current());
  // Create for writing; runs every check of the replacement now. The old
  // file stays as it was until Close.
  void Create(Where where = Where::current());
  // Open an existing file for writing at its end, after cutting it at the
  // first 1A among its last 128 bytes. Committed at Close, as Create.
  void Append(Where where = Where::current());

  // Bytes up to the next CR, at most 255; stops in front of 1A or the end.
  std::string ReadLine(Where where = Where::current());
  // Past the next CR and one LF right after it.
  void SkipLine(Where where = Where::current());
  // ReadLine then SkipLine.
  std::string ReadWholeLine(Where where = Where::current());
  // The integer read: bytes of 20h or less skipped, a token of an optional
  // sign and decimal (below 2^31) or "$" and hex digits (32 bits). 0 at the
  // end of the file; any other token is run-time error 106. Does not skip
  // the rest of the line.
  int32_t ReadNumber(Where where = Where::current());

  void Write(std::string_view text, Where where = Where::current());
  void WriteInt(int32_t value, Where where = Where::current());
  void WriteLineEnd(Where where = Where::current());
  void WriteLine(std::string_view text, Where where = Where::current());

  // For a file being written: flushes, syncs and replaces the target.
  void Close(Where where = Where::current());
  bool IsOpen() const;

 private:
  std::unique_ptr<TextFileState> state_;
};

struct RecordFileState;

// A named file of fixed-size records, opened read-only.
class RecordFile {
 public:
  RecordFile();
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Assign(std::string_view dos_name);
  const std::string& Name() const;

  // Opens an existing file with this record size; an open one is closed first.
  void Open(size_t record_size, Where where = Where::current());
  // Position at record n; never fails (the read after it does).
  void Seek(int64_t record, Where where = Where::current());
  // One record into buf (record_size bytes); fewer bytes left: code 100.
  void Read(uint8_t* buf, Where where = Where::current());
  // Read without the copy: the record's bytes in the file's own buffer,
  // valid until the next call on this file.
  const uint8_t* ReadInPlace(Where where = Where::current());
  // Position at or past the size.
  bool AtEnd(Where where = Where::current());
  // Size of the file in bytes (fstat).
  int64_t SizeInBytes(Where where = Where::current());
  void Close(Where where = Where::current());
  bool IsOpen() const;

 private:
  std::unique_ptr<RecordFileState> state_;
};

// Why FileExists is false for a name that is there: "PATH: reason"; empty
// when the file is simply missing or FileExists is true.
std::string WhyNotReadable(std::string_view dos_name);

// True only when nothing is there under the name: not even a file that
// cannot be read, nor one whose open failed for a moment.
bool FileIsMissing(std::string_view dos_name);
