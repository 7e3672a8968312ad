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

// Where a bulletin's bytes go: its file, as the run writes them (gathered
// there, never in memory), or a text in memory, which the check renders.
// Exactly one is set.
struct BulletinOut {
  TextFile* file = nullptr;
  std::string* text = nullptr;
};

inline void Append(BulletinOut& out, std::string_view bytes) {
  if (out.file) out.file->Write(bytes);
  else out.text->append(bytes);
}
