// RecordFile, a named file of fixed-size records, opened read-only and read
// through one block of the file at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_error.h"

// What a read saw when fewer bytes than a record were left at its position.
struct ShortRead {
  int64_t file_bytes = 0;  // the size of the file as the read saw it
  int64_t record = 0;      // the record asked for, from 0; negative too
  size_t record_size = 0;
  Where where;             // the read's, for the run-time error it ends with
};

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // `label`, when given, leads the detail of every failure on the file:
  // "DataDir (RORORIDO.CFG line 1)".
  void Assign(std::string_view dos_name, std::string label = "");

  // Opens an existing file with this record size; an open one is closed first.
  void Open(size_t record_size, Where where = Where::current());
  // Records of this size from now on, in the file as it was opened, so that
  // a size looked at before stays that of the file read.
  void UseRecordSize(size_t record_size);
  // Position at record n. Seeks never fail (the read after them does), so
  // `where` is not used; it keeps the shape of every other operation.
  void Seek(int64_t record, Where = Where::current()) {
    int64_t pos;
    if (__builtin_mul_overflow(record, static_cast<int64_t>(record_size_), &pos))
      pos = record < 0 ? -1 : INT64_MAX;
    pos_ = pos;
    record_ = record;
  }
  // The record's bytes in the file's own buffer, valid until the next call
  // on this file. Fewer bytes left than a record is no failure: null, with
  // what the read saw in `short_read`, so that the caller can say in its own
  // terms who asked for the record. Every other failure ends the process.
  // A record in the cached block is the run's common case, 32768 three
  // times, so it is read here, inline; every other goes the whole way.
  const uint8_t* ReadOrShortRead(ShortRead& short_read, Where where = Where::current()) {
    const int64_t size = static_cast<int64_t>(record_size_);
    if (fd_ >= 0 && pos_ >= cache_start_ && pos_ <= INT64_MAX - size &&
        pos_ + size <= cache_start_ + static_cast<int64_t>(cache_len_)) {
      const uint8_t* record = cache_.get() + (pos_ - cache_start_);
      pos_ += size;
      ++record_;
      return record;
    }
    return ReadOrShortReadLabelled(short_read, where);
  }
  // The host path of the open file, as its failures name it.
  const std::string& Path() const { return path_; }
  // Size of the file in bytes (fstat).
  int64_t SizeInBytes(Where where = Where::current());
  void Close(Where where = Where::current());

  // For tests only, so defined in the testing library.
  bool AtEnd(Where where = Where::current());  // position at or past the size
  bool IsOpen() const;
  // One record into buf (record_size bytes); fewer bytes left: code 100.
  void Read(uint8_t* buf, Where where = Where::current());
  // Read without the copy, in the file's own buffer.
  const uint8_t* ReadInPlace(Where where = Where::current());

 private:
  void Release();
  const uint8_t* ReadOrShortReadLabelled(ShortRead& short_read, Where where);
  const uint8_t* ReadOrShortReadUnlabelled(ShortRead& short_read, Where where);
  int64_t CurrentSize(Where where);
  void FillCache(Where where);
  void RequireOpen(Where where);

  std::string name_;
  std::string label_;
  std::string path_;
  int fd_ = -1;
  size_t record_size_ = 0;
  int64_t pos_ = 0;          // byte position; negative after a negative seek
  int64_t record_ = 0;       // the record at pos_
  int64_t known_size_ = 0;   // size at the last fstat
  // One block of the file, read in the direction of travel.
  // Its bytes are never zeroed first: the read fills what is used, and a
  // short file's read touches one page.
  std::unique_ptr<uint8_t[]> cache_;
  size_t cache_room_ = 0;
  int64_t cache_start_ = 0;
  size_t cache_len_ = 0;
};
