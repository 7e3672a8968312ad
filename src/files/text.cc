// TextFile over a reader or a replacement, and the append's copy of the
// old content.
#include "files/text.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/host.h"
#include "files/lock.h"
#include "files/paths.h"
#include "files/replacement.h"

namespace {

constexpr size_t kCopyBlock = 64 * 1024;
constexpr size_t kAppendTail = 128;
constexpr char kEndOfText = 0x1A;

// The target's content, cut at the first 1A among its last 128 bytes,
// into the replacement.
void CopyForAppend(Replacement& writer, Where where) {
  const std::string& path = writer.Target();
  ReadSpan span;
  OwnedFd source(OpenHostForReading(path, ReadLock::kShared, &span, where));
  int fd = source.fd;
  int64_t size = span.size;
  int64_t keep = size;
  char tail[kAppendTail];
  int64_t tail_start = std::max<int64_t>(0, size - static_cast<int64_t>(kAppendTail));
  if (size > 0) {
    if (HostSeek(fd, span.start + tail_start) < 0) RunErrorForErrno(errno, path, where);
    ssize_t n = ReadFully(fd, tail, static_cast<size_t>(size - tail_start));
    if (n < 0) RunErrorForErrno(errno, path, where);
    std::string end(tail, static_cast<size_t>(n));
    CutAtEndOfFileMark(end);
    keep = tail_start + static_cast<int64_t>(end.size());
    if (HostSeek(fd, span.start) < 0) RunErrorForErrno(errno, path, where);
  }
  std::vector<char> block(kCopyBlock);
  while (keep > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(keep, static_cast<int64_t>(block.size())));
    ssize_t n = ReadFully(fd, block.data(), want);
    if (n < 0) RunErrorForErrno(errno, path, where);
    if (n == 0) break;
    writer.Write(std::string_view(block.data(), static_cast<size_t>(n)), where);
    keep -= n;
    EndIfBreak();
  }
  if (HostClose(source.Release()) != 0) RunErrorForErrno(errno, path, where);
}

}  // namespace

void CutAtEndOfFileMark(std::string& text) {
  size_t from = text.size() > kAppendTail ? text.size() - kAppendTail : 0;
  size_t mark = text.find(kEndOfText, from);
  if (mark != std::string::npos) text.resize(mark);
}

TextFile::TextFile() = default;

TextFile::~TextFile() = default;

void TextFile::Assign(std::string_view dos_name, std::string label) {
  name_ = std::string(dos_name);
  label_ = std::move(label);
}

void TextFile::BeginRead(LineEnds ends, Where where) {
  reader_.reset();
  writer_.reset();
  auto reader = std::make_unique<TextReader>();
  Labelled(label_, [&] { reader->Open(name_, where, ends); });
  reader_ = std::move(reader);
}

void TextFile::OpenRead(Where where) { BeginRead(LineEnds::kDos, where); }

void TextFile::OpenReadAnyLineEnds(Where where) { BeginRead(LineEnds::kAnyEditor, where); }

void TextFile::BeginWrite(bool must_exist, Where where) {
  reader_.reset();
  writer_.reset();
  auto writer = std::make_unique<Replacement>();
  Labelled(label_, [&] { writer->Begin(name_, must_exist, where); });
  writer_ = std::move(writer);
}

void TextFile::Create(Where where) { BeginWrite(false, where); }

void TextFile::Append(Where where) {
  BeginWrite(true, where);
  try {
    Labelled(label_, [&] { CopyForAppend(*writer_, where); });
  } catch (...) {
    writer_.reset();
    throw;
  }
}

// A file being written that was abandoned under it (a command's end
// removed its temporary file) is closed.
TextReader& TextFile::Reading(Where where) {
  if (!reader_ && !(writer_ && writer_->Active()))
    RunErrorOn(kFileNotOpen, name_, "file not open", where);
  if (!reader_) RunErrorOn(kNotOpenForInput, writer_->Target(), "file not open for input", where);
  return *reader_;
}

Replacement& TextFile::Writing(Where where) {
  if (!reader_ && !(writer_ && writer_->Active()))
    RunErrorOn(kFileNotOpen, name_, "file not open", where);
  if (reader_) RunErrorOn(kNotOpenForOutput, reader_->Path(), "file not open for output", where);
  return *writer_;
}

std::string TextFile::ReadLine(Where where) {
  return Labelled(label_, [&] { return Reading(where).ReadLine(where); });
}

void TextFile::SkipLine(Where where) {
  Labelled(label_, [&] { Reading(where).SkipLine(where); });
}

bool TextFile::AtEnd(Where where) {
  return Labelled(label_, [&] { return Reading(where).AtEnd(where); });
}

std::string TextFile::ReadWholeLine(Where where) {
  std::string line = ReadLine(where);
  SkipLine(where);
  return line;
}

int32_t TextFile::ReadNumber(Where where) {
  return Labelled(label_, [&] { return Reading(where).ReadNumber(where); });
}

int TextFile::EndMarkLine() const { return reader_ ? reader_->EndMarkLine() : 0; }

void TextFile::Write(std::string_view text, Where where) {
  Labelled(label_, [&] { Writing(where).Write(text, where); });
}

void TextFile::WriteInt(int32_t value, Where where) {
  Write(std::to_string(value), where);
}

void TextFile::WriteLineEnd(Where where) { Write("\r\n", where); }

void TextFile::WriteLine(std::string_view text, Where where) {
  Write(text, where);
  WriteLineEnd(where);
}

void TextFile::Close(Where where) {
  Labelled(label_, [&] {
    if (!reader_) RunErrorOn(kFileNotOpen, name_, "file not open", where);
    std::unique_ptr<TextReader> reader = std::move(reader_);
    reader->Close(where);
  });
}

void TextFile::CommitWith(FolderSync folders, Where where) {
  Labelled(label_, [&] {
    if (!writer_ || !writer_->Active()) RunErrorOn(kFileNotOpen, name_, "file not open", where);
    std::unique_ptr<Replacement> writer = std::move(writer_);
    writer->Commit(where, folders);
  });
}

void TextFile::Commit(Where where) { CommitWith(FolderSync::kNow, where); }

void TextFile::CommitBeforeMore(Where where) { CommitWith(FolderSync::kWithNext, where); }
