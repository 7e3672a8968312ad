// The writers' sources: the record reads of a bulletin, in the order its
// writer pulls them, and the sysop's choices of its rows.
#include "bulletin/bbs_sources.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Hands the bulletin writers one caller at a time, oldest first, either straight from the file or
// after the sysop's choices. RowChoice answers whether a caller is hidden, merged or given another
// speed text. NewestRows applies those answers to callers offered newest first, then turns the
// list round. ChosenEarlyCallers does all its reading at the first Next, while EarlyCallers reads
// one record per call.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Case is folded for A to Z only, and blanks count only at the end: "ANN " equals "Ann", but other
// bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  a = WithoutTrailingBlanks(a);
  b = WithoutTrailingBlanks(b);
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return Lower(x) == Lower(y);
         });
}

constexpr int64_t kSecondsOfDay = 24 * 60 * 60;

}  // namespace

// User ids count only in the 1.20 layout, matching HidesById; a list of ids alone changes nothing
// in the older one.
bool RowChoice::ChangesRows() const {
  return !options_.HideNames.empty() || (layout_ == RecordLayout::k120 && !options_.HideUserIds.empty()) ||
         options_.MergeRepeats > 0 || !options_.SpeedText.empty();
}

bool RowChoice::HidesByName(const LastOnRecord& caller) const {
  return std::any_of(options_.HideNames.begin(), options_.HideNames.end(),
                     [&](const std::string& name) { return SameName(name, caller.name); });
}

bool RowChoice::HidesById(const LastOnRecord& caller) const {
  return layout_ == RecordLayout::k120 &&
         std::find(options_.HideUserIds.begin(), options_.HideUserIds.end(), caller.call.user_id) !=
             options_.HideUserIds.end();
}

// `kept` is the newer call, already a row. MergeRepeats is in minutes, and the limit itself still
// merges.
bool RowChoice::Merges(const LastOnRecord& kept, const LastOnRecord& older) const {
  if (options_.MergeRepeats <= 0) return false;
  const int64_t window = int64_t{options_.MergeRepeats} * 60;
  if (layout_ == RecordLayout::k120)
    return kept.call.user_id == older.call.user_id &&
           std::llabs(int64_t{kept.call.logon} - older.call.logon) <= window;
  if (!SameName(kept.name, older.name)) return false;
  // These times carry no date, so the distance is taken the shorter way round midnight: 23:50 and
  // 00:10 are 85200 seconds apart one way and 1200 the other, and merge from MergeRepeats 20 up. A
  // time that gives a negative value never merges.
  const int32_t a = ClockTextSeconds(kept.time), b = ClockTextSeconds(older.time);
  if (a < 0 || b < 0) return false;
  const int64_t apart = std::llabs(int64_t{a} - b);
  return std::min(apart, kSecondsOfDay - apart) <= window;
}

// An exact match wins over "*" wherever it stands in the list, and the first of several equal
// entries counts. The result is a view of the option's text or of `speed`, so it must not outlive
// them.
std::string_view RowChoice::ShownSpeed(std::string_view speed) const {
  const SpeedPair* pair = nullptr;
  for (const SpeedPair& p : options_.SpeedText)
    if (p.from == speed) {
      pair = &p;
      break;
    }
  if (!pair)
    for (const SpeedPair& p : options_.SpeedText)
      if (p.from == "*") {
        pair = &p;
        break;
      }
  if (!pair) return speed;
  return std::string_view(pair->to).substr(0, kShownSpeedMax);
}

// False tells the caller to stop reading. Merging is tried before the size check, so the last row
// can still absorb repeats when the list is full. The distance is measured from the kept call, not
// the last one merged: with 30 minutes, 10:00 takes in 9:40, but 9:20 becomes a row of its own.
bool NewestRows::Take(const LastOnRecord& caller, int64_t record) {
  if (choice_.Hides(caller)) return true;
  if (!rows_.empty() && choice_.Merges(rows_.back(), caller)) {
    if (caller.new_user == 1) rows_.back().new_user = 1;
    return true;
  }
  if (rows_.size() >= wanted_) return false;
  rows_.push_back(caller);
  records_.push_back(record);
  return true;
}

// Both lists are reversed together, so that a row and its record number keep the same index.
void NewestRows::Finish(std::vector<LastOnRecord>& callers, std::vector<int64_t>& records) {
  for (LastOnRecord& row : rows_) choice_.ApplySpeed(row);
  callers.assign(rows_.rbegin(), rows_.rend());
  records.assign(records_.rbegin(), records_.rend());
}

ChosenEarlyCallers::ChosenEarlyCallers(RecordFile& laston, int16_t caller_count, std::string_view past_end_note,
                                       const RowChoice& choice)
    : laston_(laston), caller_count_(caller_count), past_end_note_(past_end_note), choice_(choice) {}

// Only marks the rows as stale; the next call of Next reads the file again.
void ChosenEarlyCallers::Begin() {
  gathered_ = false;
  next_ = 0;
}

// Record CallerCount first, so that one beyond the file (or a negative
// count) fails as it does without the choices; then from the newest on.
void ChosenEarlyCallers::Gather() {
  LastOnRecord buffer;
  ReadLastOn(laston_, RecordLayout::k1993, caller_count_, caller_count_, buffer, past_end_note_);
  NewestRows rows(choice_, static_cast<size_t>(caller_count_) + 1);
  for (int64_t i = 0;; ++i) {
    // Up to CallerCount a record has to be there, as without the choices; beyond it, reading goes
    // on only to replace hidden or merged rows, and the file's end just ends the list.
    if (i <= caller_count_)
      ReadLastOn(laston_, RecordLayout::k1993, caller_count_, static_cast<int16_t>(i), buffer, past_end_note_);
    else if (!ReadLastOnIfThere(laston_, i, buffer))
      break;
    if (!rows.Take(buffer, i)) break;
  }
  rows.Finish(rows_, records_);
  gathered_ = true;
}

const LastOnRecord* ChosenEarlyCallers::Next() {
  if (!gathered_) Gather();
  if (next_ >= rows_.size()) return nullptr;
  return &rows_[next_++];
}

// Next has already moved on, so the record of the row last handed out is one back; 0 before the
// first.
int64_t ChosenEarlyCallers::Record() const {
  return next_ > 0 && next_ <= records_.size() ? records_[next_ - 1] : 0;
}

void ReadChosenNewestCallers(RecordFile& laston, int64_t file_bytes, int16_t caller_count,
                             const RowChoice& choice, std::vector<LastOnRecord>& callers,
                             std::vector<int64_t>& records, std::string_view past_end_note) {
  // A negative count must not reach the cast: -2 would become a huge number of wanted rows.
  NewestRows rows(choice, caller_count < 0 ? 0 : static_cast<size_t>(caller_count) + 1);
  WalkNewestCallers(
      laston, file_bytes, caller_count, [&](const LastOnRecord& r, int64_t record) { return rows.Take(r, record); },
      past_end_note);
  rows.Finish(callers, records);
}

EarlyCallers::EarlyCallers(RecordFile& laston, int16_t caller_count, std::string_view past_end_note)
    : laston_(laston), caller_count_(caller_count), past_end_note_(past_end_note) {}

void EarlyCallers::Begin() {
  next_ = caller_count_;
  done_ = false;
}

// CallerCount 2 gives records 2, 1, 0 and then null. Each call overwrites the same buffer, so a
// row must be used before the next is asked for.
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

// Has to come before Next, as it opens the file. Next then gives record 1 followed by record 0,
// both through one buffer.
void LastCallMail::Begin() {
  lastcall_.Open(kLastCallSize);
  next_ = 1;
}

const LastCallRecord& LastCallMail::Next() {
  ReadLastCall(lastcall_, next_, buffer_);
  --next_;
  return buffer_;
}
