// The file layer's members that only tests use: here in the testing
// library, so that the program cannot come to rely on them.
#include "shell/record_file.h"
#include "shell/replacement.h"
#include "shell/text_file.h"

const std::string& TextFile::Name() const { return name_; }

bool TextFile::IsOpen() const { return reader_ || (writer_ && writer_->Active()); }

bool RecordFile::IsOpen() const { return fd_ >= 0; }

bool RecordFile::AtEnd(Where where) {
  if (fd_ >= 0 && pos_ < known_size_) return false;
  return pos_ >= SizeInBytes(where);
}
