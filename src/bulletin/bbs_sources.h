// The writers' sources over the BBS's files: the callers of either layout
// and the mail calls of LASTCALL.FD, each read when a writer pulls it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "bulletin/feed.h"
#include "bulletin/records.h"
#include "files/files.h"

// The early layout's rows: records CallerCount down to 0, read anew for
// each bulletin as its rows are written, so that a record past the end
// fails part-way through that bulletin.
class EarlyCallers : public CallerSource {
 public:
  // `past_end_note` as ReadLastOn has it; the file and the note outlive
  // the source.
  EarlyCallers(RecordFile& laston, int16_t caller_count, std::string_view past_end_note);
  void Begin() override;
  const LastOnRecord* Next() override;
  int64_t Record() const override { return record_; }

 private:
  RecordFile& laston_;
  int16_t caller_count_;
  std::string_view past_end_note_;
  int16_t next_ = 0;
  bool done_ = false;
  int64_t record_ = 0;
  LastOnRecord buffer_;
};

// Rows read once for every bulletin: the 1.20 layout's newest callers,
// each with its record.
class ListedCallers : public CallerSource {
 public:
  // The lists outlive the source.
  ListedCallers(const std::vector<LastOnRecord>& callers, const std::vector<int64_t>& records);
  void Begin() override { next_ = 0; }
  const LastOnRecord* Next() override;
  int64_t Record() const override;

 private:
  const std::vector<LastOnRecord>& callers_;
  const std::vector<int64_t>& records_;
  size_t next_ = 0;
};

// LASTCALL.FD, opened anew for each bulletin as its mail lines begin:
// record 1 (the outbound call), then record 0.
class LastCallMail : public MailSource {
 public:
  // The file, assigned, outlives the source.
  explicit LastCallMail(RecordFile& lastcall) : lastcall_(lastcall) {}
  void Begin() override;
  const LastCallRecord& Next() override;

 private:
  RecordFile& lastcall_;
  int16_t next_ = 1;
  LastCallRecord buffer_;
};
