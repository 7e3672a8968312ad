// Which layout LASTON.DAT and HISTORY.DAT are read in. RORORIDO_RECORDS
// may say; otherwise each file tells its own: by its size where only one
// layout fits it, else by its records, read in each layout, where one
// layout gives well-formed records over most of them and more than the
// other. A file that tells nothing (an empty one among them) takes the
// other's layout; where neither tells, both take the one their sizes chose
// before content was judged (LayoutOfSizes), and the run says so.
#pragma once

#include <cstdint>
#include <string>

#include "bulletin/records.h"
#include "bulletin/records_choice.h"
#include "files/files.h"

enum class BbsFile { kLastOn, kHistory };

enum class LayoutBasis {
  kSize,       // only this layout fits the file's size
  kContent,    // the file's records are well formed in this layout
  kOtherFile,  // told by the other file
  kVariable,   // RORORIDO_RECORDS asks for it
  kNeither,    // neither file tells: LayoutOfSizes
};

struct FileLayout {
  RecordLayout layout = RecordLayout::k1993;
  LayoutBasis basis = LayoutBasis::kNeither;
};

struct BbsLayouts {
  FileLayout laston, history;
};

// The most records of each layout that a judgement of content reads: the
// newest of a longer file.
constexpr int64_t kJudgedRecords = 4096;

// What the open file, of `bytes` as opened, tells of its own layout:
// kSize, kContent or kNeither. Reads records only where the size cannot
// tell (one that fits both layouts or neither), and leaves the file's
// record size for the caller to set.
FileLayout OwnLayout(RecordFile& file, BbsFile which, int64_t bytes);

// Both files' layouts: the variable's, or what each tells of its own, as
// OwnLayout gave it (kNeither for a file that could not be opened).
BbsLayouts SettleLayouts(RecordsChoice records, FileLayout laston_own, FileLayout history_own,
                         int64_t laston_bytes, int64_t history_bytes);

// True where neither file told its layout.
inline bool NeitherTold(const BbsLayouts& layouts) {
  return layouts.laston.basis == LayoutBasis::kNeither &&
         layouts.history.basis == LayoutBasis::kNeither;
}

// The records of one file in a layout: "the early 92-byte records", "the
// 132-byte records of BBS versions 1.20 and later".
std::string RecordsOf(BbsFile which, RecordLayout layout);

// One file's layout and how it was told: "the early 92-byte records, by
// its size", for a check that could open only that file.
std::string FileLayoutText(BbsFile which, const FileLayout& layout);

// Both layouts and how they were told, for the check's line: "the early
// 92- and 45-byte records, by their sizes"; where the two differ, each
// file's own: "LASTON.DAT: the 128-byte records ..., by its size;
// HISTORY.DAT: the early 45-byte records, by its content".
std::string LayoutsText(const BbsLayouts& layouts);

// The line for standard error where neither file told its layout, which
// names RORORIDO_RECORDS; from the files' sizes in bytes.
std::string NeitherToldNote(int64_t laston_bytes, int64_t history_bytes);

// The same as a line for standard error: "LASTON.DAT and HISTORY.DAT read
// as the early 92- and 45-byte records, by their content".
std::string LayoutsNote(const BbsLayouts& layouts);
