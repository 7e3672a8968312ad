// Record files: read-only, one block cached in the direction of travel.
#include "files/record.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/host.h"
#include "files/lock.h"
#include "files/paths.h"

namespace {

constexpr size_t kBlockSize = 64 * 1024;

}  // namespace

RecordFile::~RecordFile() { Release(); }

void RecordFile::Assign(std::string_view dos_name, std::string label) {
  name_ = std::string(dos_name);
  label_ = std::move(label);
}

void RecordFile::Release() {
  if (fd_ >= 0) HostClose(fd_);
  fd_ = -1;
  cache_.reset();
  cache_room_ = 0;
  cache_len_ = 0;
}

void RecordFile::RequireOpen(Where where) {
  if (fd_ < 0) RunErrorOn(kFileNotOpen, name_, "file not open", where);
}

int64_t RecordFile::CurrentSize(Where where) {
  FileInfo st;
  if (HostFstat(fd_, &st) != 0) RunErrorForErrno(errno, path_, where);
  known_size_ = st.st_size;
  return known_size_;
}

// Fills the cache with a block holding the record at pos_: from there on
// when reading forwards, ending with it when reading backwards.
void RecordFile::FillCache(Where where) {
  int64_t size = static_cast<int64_t>(record_size_);
  int64_t block = static_cast<int64_t>(std::max(kBlockSize, record_size_));
  int64_t start = pos_;
  if (cache_len_ > 0 && pos_ < cache_start_) start = std::max<int64_t>(0, pos_ + size - block);
  EndIfBreak();
  if (cache_room_ < static_cast<size_t>(block)) {
    cache_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(block));
    cache_room_ = static_cast<size_t>(block);
  }
  cache_len_ = 0;
  if (HostSeek(fd_, start) < 0) RunErrorForErrno(errno, path_, where);
  ssize_t n = ReadFully(fd_, cache_.get(), static_cast<size_t>(block));
  if (n < 0) RunErrorForErrno(errno, path_, where);
  cache_start_ = start;
  cache_len_ = static_cast<size_t>(n);
}

void RecordFile::Open(size_t record_size, Where where) {
  Release();
  ReadSpan span;
  fd_ = Labelled(label_, [&] { return OpenForReading(name_, ReadLock::kNone, &path_, &span, where); });
  record_size_ = record_size;
  pos_ = 0;
  record_ = 0;
  known_size_ = span.size;
  cache_start_ = 0;
  cache_len_ = 0;
}

void RecordFile::UseRecordSize(size_t record_size) {
  record_size_ = record_size;
  pos_ = 0;
  record_ = 0;
  cache_len_ = 0;
}

const uint8_t* RecordFile::ReadOrShortReadLabelled(ShortRead& short_read, Where where) {
  return Labelled(label_, [&] { return ReadOrShortReadUnlabelled(short_read, where); });
}

const uint8_t* RecordFile::ReadOrShortReadUnlabelled(ShortRead& short_read, Where where) {
  RequireOpen(where);
  int64_t size = static_cast<int64_t>(record_size_);
  auto past_end = [&](int64_t file_bytes) -> const uint8_t* {
    short_read = {file_bytes, record_, record_size_, where};
    return nullptr;
  };
  if (pos_ < 0 || pos_ > INT64_MAX - size) return past_end(known_size_);
  bool cached = pos_ >= cache_start_ &&
                pos_ + size <= cache_start_ + static_cast<int64_t>(cache_len_);
  if (!cached) {
    if (pos_ + size > known_size_ && pos_ + size > CurrentSize(where)) return past_end(known_size_);
    FillCache(where);
    // The file was cut short since its size was taken: it ends where the
    // read found its end or, when the read found nothing, where it says.
    int64_t end = cache_start_ + static_cast<int64_t>(cache_len_);
    if (pos_ + size > end) {
      FileInfo st;
      if (cache_len_ == 0 && HostFstat(fd_, &st) == 0) end = st.st_size;
      return past_end(end);
    }
  }
  const uint8_t* record = cache_.get() + (pos_ - cache_start_);
  pos_ += size;
  ++record_;
  return record;
}

int64_t RecordFile::SizeInBytes(Where where) {
  return Labelled(label_, [&] {
    RequireOpen(where);
    return CurrentSize(where);
  });
}

void RecordFile::Close(Where where) {
  Labelled(label_, [&] {
    RequireOpen(where);
    int fd = fd_;
    fd_ = -1;
    Release();
    if (HostClose(fd) != 0) RunErrorForErrno(errno, path_, where);
  });
}
