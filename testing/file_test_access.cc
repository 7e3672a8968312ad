// The file layer's members that only tests use: here in the testing
// library, so that the program cannot come to rely on them.
#include <cstring>

#include "base/run_error.h"
#include "files/record.h"
#include "files/replacement.h"
#include "files/text.h"

const std::string& TextFile::Name() const { return name_; }

bool TextFile::IsOpen() const { return reader_ || (writer_ && writer_->Active()); }

bool RecordFile::IsOpen() const { return fd_ >= 0; }

void RecordFile::Read(uint8_t* buf, Where where) {
  std::memcpy(buf, ReadInPlace(where), record_size_);
}

const uint8_t* RecordFile::ReadInPlace(Where where) {
  ShortRead short_read;
  const uint8_t* record = ReadOrShortRead(short_read, where);
  if (!record) RunErrorOn(kReadPastEnd, path_, "read past the end of the file", where);
  return record;
}

bool RecordFile::AtEnd(Where where) {
  if (fd_ >= 0 && pos_ < known_size_) return false;
  return pos_ >= SizeInBytes(where);
}
