// A bulletin writer's feed: the caller rows and mail calls it pulls, one at
// a time, and where its bytes go. A writer opens and reads no file; its
// sources read theirs at the moments it pulls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bulletin/records.h"
#include "files/files.h"

// The callers a bulletin's rows show.
class CallerSource {
 public:
  virtual ~CallerSource() = default;
  // The rows begin, for one bulletin.
  virtual void Begin() = 0;
  // The next caller, the first row's first; null after the last. A failure
  // ends through RunError, the rows before it written.
  virtual const LastOnRecord* Next() = 0;
  // The LASTON.DAT record (from 0) of the caller Next gave last.
  virtual int64_t Record() const = 0;
};

// The two mail calls of a bulletin's mail lines.
class MailSource {
 public:
  virtual ~MailSource() = default;
  // The mail lines begin, for one bulletin.
  virtual void Begin() = 0;
  // The outbound call, then the inbound one.
  virtual const LastCallRecord& Next() = 0;
};

// Where a bulletin's bytes go: its file, gathered in blocks of 128 KiB or
// more that go to the file whole (never the whole bulletin in memory), or
// a text in memory, which the check renders.
class BulletinOut {
 public:
  explicit BulletinOut(TextFile& file);
  explicit BulletinOut(std::string& text);
  BulletinOut(const BulletinOut&) = delete;
  BulletinOut& operator=(const BulletinOut&) = delete;

  void Append(std::string_view bytes);
  // Room for `n` bytes at the end, for bytes built in place; Advance takes
  // them, up to `end`.
  char* Room(size_t n);
  void Advance(const char* end);
  // What is gathered, to the file: before its commit.
  void Flush();

 private:
  TextFile* file_ = nullptr;
  std::string* text_ = nullptr;
  std::string block_;  // the file's: its size is its room, used_ of it gathered
  size_t used_ = 0;
};

inline void Append(BulletinOut& out, std::string_view bytes) { out.Append(bytes); }
