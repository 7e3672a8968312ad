// The writers' sources: the record reads of a bulletin, in the order its
// writer pulls them.
#include "bulletin/bbs_sources.h"

EarlyCallers::EarlyCallers(RecordFile& laston, int16_t caller_count, std::string_view past_end_note)
    : laston_(laston), caller_count_(caller_count), past_end_note_(past_end_note) {}

void EarlyCallers::Begin() {
  next_ = caller_count_;
  done_ = false;
}

const LastOnRecord* EarlyCallers::Next() {
  if (done_) return nullptr;
  ReadLastOn(laston_, RecordLayout::k1993, caller_count_, next_, buffer_, past_end_note_);
  record_ = next_;
  // A negative CallerCount has already failed in the read.
  if (next_ == 0) done_ = true;
  else --next_;
  return &buffer_;
}

ListedCallers::ListedCallers(const std::vector<LastOnRecord>& callers, const std::vector<int64_t>& records)
    : callers_(callers), records_(records) {}

const LastOnRecord* ListedCallers::Next() {
  if (next_ >= callers_.size()) return nullptr;
  return &callers_[next_++];
}

int64_t ListedCallers::Record() const { return next_ > 0 && next_ <= records_.size() ? records_[next_ - 1] : 0; }

void LastCallMail::Begin() {
  lastcall_.Open(kLastCallSize);
  next_ = 1;
}

const LastCallRecord& LastCallMail::Next() {
  ReadLastCall(lastcall_, next_, buffer_);
  --next_;
  return buffer_;
}
