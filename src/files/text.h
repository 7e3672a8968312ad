// TextFile, the DOS text file: read line by line through a reader, written
// through a whole-file replacement, never both at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "files/text_reader.h"

class Replacement;
enum class FolderSync;

// What an append does to the end of a text file before it writes: the text
// is cut at the first 1A among its last 128 bytes.
void CutAtEndOfFileMark(std::string& text);

// A named text file. Opening a file that is open closes (and, for one being
// written, abandons) it first.
class TextFile {
 public:
  TextFile();
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // `label`, when given, leads the detail of every failure on the file:
  // "BulletinName (RORORIDO.CFG line 2)".
  void Assign(std::string_view dos_name, std::string label = "");

  void OpenRead(Where where = Where::current());
  // The same, for a file any editor may have saved (LineEnds::kAnyEditor).
  void OpenReadAnyLineEnds(Where where = Where::current());
  // Create for writing; runs every check of the replacement now. The old
  // file stays as it was until Commit.
  void Create(Where where = Where::current());
  // Open an existing file for writing at its end, after cutting it at the
  // first 1A among its last 128 bytes. Committed by Commit, as Create.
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
  // For a file open for reading: the line its byte 1A stands on once a
  // read has met it, else 0.
  int EndMarkLine() const;
  // True once nothing is left to read: the end of the file or its 1A.
  bool AtEnd(Where where = Where::current());

  void Write(std::string_view text, Where where = Where::current());
  void WriteInt(int32_t value, Where where = Where::current());
  void WriteLineEnd(Where where = Where::current());
  void WriteLine(std::string_view text, Where where = Where::current());

  // For a file open for reading.
  void Close(Where where = Where::current());
  // For a file being written: flushes, syncs and replaces the target, then
  // syncs each folder this command's commits changed.
  void Commit(Where where = Where::current());
  // The same, the folders' sync left to the command's next Commit: for a
  // command that replaces several files, which one sync of their folder
  // keeps. Should the command end before it, its end syncs them.
  void CommitBeforeMore(Where where = Where::current());

  // For tests only, so defined in the testing library.
  const std::string& Name() const;  // as assigned
  bool IsOpen() const;

 private:
  void BeginRead(LineEnds ends, Where where);
  void BeginWrite(bool must_exist, Where where);
  TextReader& Reading(Where where);
  Replacement& Writing(Where where);
  void CommitWith(FolderSync folders, Where where);

  std::string name_;
  std::string label_;
  std::unique_ptr<TextReader> reader_;     // while open for reading
  std::unique_ptr<Replacement> writer_;    // while open for writing
};
