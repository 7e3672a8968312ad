// The writers' sources over the BBS's files: the callers of either layout
// and the mail calls of LASTCALL.FD, each read when a writer pulls it; and
// the sysop's choices of rows (RORORIDO.OPT), which only the sources apply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/feed.h"
#include "bulletin/records.h"
#include "files/files.h"
#include "settings/options_file.h"

// The most characters of a speed text SpeedText shows: the BPS box's room
// in a row of 79 columns (a row of 80 gives callers an empty row after it).
constexpr size_t kShownSpeedMax = 5;

// The sysop's choices of rows in one layout: the callers left out, the
// calls that make one row, and the speed text a row shows.
class RowChoice {
 public:
  // The options outlive the choice.
  RowChoice(const Options& options, RecordLayout layout) : options_(options), layout_(layout) {}
  // Whether any choice changes a row; where none does, the rows are read
  // as without the options.
  bool ChangesRows() const;
  // A caller named in HideNames: the whole name, ignoring ASCII case and
  // trailing blanks.
  bool HidesByName(const LastOnRecord& caller) const;
  // A caller whose user id HideUserIds names; never in the early layout,
  // which holds none.
  bool HidesById(const LastOnRecord& caller) const;
  bool Hides(const LastOnRecord& caller) const { return HidesByName(caller) || HidesById(caller); }
  // Whether `older`, the row next older than `kept`, is the same caller (by
  // user id in the 1.20 layout, by name in the early one) logged on at most
  // MergeRepeats minutes from it. An early time text that cannot be read
  // never merges; early times are of the day, so 23:55 and 00:05 are ten
  // minutes apart.
  bool Merges(const LastOnRecord& kept, const LastOnRecord& older) const;
  // The speed text SpeedText shows for `speed`: the first pair that names
  // it exactly, else the first "*" pair, cut to kShownSpeedMax; `speed`
  // itself where no pair applies.
  std::string_view ShownSpeed(std::string_view speed) const;
  void ApplySpeed(LastOnRecord& caller) const { caller.speed = ShownSpeed(caller.speed); }

 private:
  const Options& options_;
  RecordLayout layout_;
};

// The rows of the choices, from callers handed newest first: hidden ones
// passed over, an older call merged into the newer row it repeats, until
// `wanted` rows stand and an older caller no longer merges into the last.
class NewestRows {
 public:
  NewestRows(const RowChoice& choice, size_t wanted) : choice_(choice), wanted_(wanted) {}
  // False once no older caller can change the rows.
  bool Take(const LastOnRecord& caller, int64_t record);
  // The rows oldest first, each with its record and its speed text shown.
  void Finish(std::vector<LastOnRecord>& callers, std::vector<int64_t>& records);

 private:
  const RowChoice& choice_;
  size_t wanted_;
  std::vector<LastOnRecord> rows_;
  std::vector<int64_t> records_;
};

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

// The early layout's rows under the sysop's choices, gathered anew for each
// bulletin at its first row: records CallerCount down to 0 less those the
// choices leave out or merge, the places filled from the records beyond
// CallerCount that are there (shown above its row, oldest first). Record
// CallerCount must be there, as without the choices; the file's end stops
// the filling quietly.
class ChosenEarlyCallers : public CallerSource {
 public:
  // The file, the note and the choice outlive the source.
  ChosenEarlyCallers(RecordFile& laston, int16_t caller_count, std::string_view past_end_note,
                     const RowChoice& choice);
  void Begin() override;
  const LastOnRecord* Next() override;
  int64_t Record() const override;

 private:
  void Gather();

  RecordFile& laston_;
  int16_t caller_count_;
  std::string_view past_end_note_;
  const RowChoice& choice_;
  bool gathered_ = false;
  size_t next_ = 0;
  std::vector<LastOnRecord> rows_;
  std::vector<int64_t> records_;
};

// The 1.20 layout's newest rows under the sysop's choices, as
// ReadNewestCallers reads them without: older records fill the places of
// those left out or merged. Fails as ReadNewestCallers does.
void ReadChosenNewestCallers(RecordFile& laston, int64_t file_bytes, int16_t caller_count,
                             const RowChoice& choice, std::vector<LastOnRecord>& callers,
                             std::vector<int64_t>& records, std::string_view past_end_note = {});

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
