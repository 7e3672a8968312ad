// Each BBS file's layout, told by the variable, its size, its records or
// the other file, and the words that say how.
#include "bulletin/layouts.h"

#include <algorithm>

#include "base/maker.h"

namespace {

struct Kind {
  std::string_view name;
  size_t early, current;
  bool (*well_formed)(const uint8_t*, RecordLayout);
};

Kind KindOf(BbsFile which) {
  if (which == BbsFile::kLastOn) return {kLastOnFileName, kLastOnSize, kLastOn120Size, LastOnWellFormed};
  return {kHistoryFileName, kHistorySize, kHistory120Size, HistoryWellFormed};
}

size_t SizeIn(const Kind& kind, RecordLayout layout) {
  return layout == RecordLayout::k120 ? kind.current : kind.early;
}

bool Whole(int64_t bytes, size_t record) {
  return bytes > 0 && bytes % static_cast<int64_t>(record) == 0;
}

struct Tally {
  int64_t judged = 0;
  int64_t well_formed = 0;
};

// The newest whole records of the file read in `layout`.
Tally Judge(RecordFile& file, int64_t bytes, const Kind& kind, RecordLayout layout) {
  const size_t size = SizeIn(kind, layout);
  file.UseRecordSize(size);
  const int64_t whole = bytes / static_cast<int64_t>(size);
  Tally t;
  for (int64_t i = std::max<int64_t>(0, whole - kJudgedRecords); i < whole; ++i) {
    file.Seek(i);
    ShortRead short_read;
    const uint8_t* record = file.ReadOrShortRead(short_read);
    if (!record) break;  // cut short since it was opened
    ++t.judged;
    if (kind.well_formed(record, layout)) ++t.well_formed;
  }
  return t;
}

bool OverMost(const Tally& t) { return t.well_formed * 2 > t.judged; }

std::string Variable(RecordLayout layout) {
  return std::string("as ") + kRecordsVariable + (layout == RecordLayout::k120 ? "=1.20" : "=1993") +
         " asks";
}

const char* Told(LayoutBasis basis) { return basis == LayoutBasis::kSize ? "size" : "content"; }

std::string PairOf(RecordLayout layout) {
  return layout == RecordLayout::k120 ? "the 128- and 132-byte records of BBS versions 1.20 and later"
                                      : "the early 92- and 45-byte records";
}

// How two files of the same layout were told it.
std::string PairReason(const BbsLayouts& x) {
  const FileLayout &l = x.laston, &h = x.history;
  const std::string laston(kLastOnFileName), history(kHistoryFileName);
  if (l.basis == h.basis) {
    switch (l.basis) {
      case LayoutBasis::kSize: return "by their sizes";
      case LayoutBasis::kContent: return "by their content";
      case LayoutBasis::kVariable: return Variable(l.layout);
      default: return "as neither their sizes nor their content tell the layouts apart";
    }
  }
  if (h.basis == LayoutBasis::kOtherFile) return "by " + laston + "'s " + Told(l.basis);
  if (l.basis == LayoutBasis::kOtherFile) return "by " + history + "'s " + Told(h.basis);
  return "by " + laston + "'s " + Told(l.basis) + " and " + history + "'s " + Told(h.basis);
}

bool SameLayout(const BbsLayouts& x) { return x.laston.layout == x.history.layout; }

}  // namespace

FileLayout OwnLayout(RecordFile& file, BbsFile which, int64_t bytes) {
  const Kind kind = KindOf(which);
  const bool early = Whole(bytes, kind.early), current = Whole(bytes, kind.current);
  if (early != current)
    return {early ? RecordLayout::k1993 : RecordLayout::k120, LayoutBasis::kSize};
  const Tally e = Judge(file, bytes, kind, RecordLayout::k1993);
  const Tally c = Judge(file, bytes, kind, RecordLayout::k120);
  const bool fits_early = OverMost(e), fits_current = OverMost(c);
  if (fits_early && fits_current) {
    // The larger share of well-formed records, where one is larger.
    int64_t early_share = e.well_formed * c.judged, current_share = c.well_formed * e.judged;
    if (early_share == current_share) return {};
    return {early_share > current_share ? RecordLayout::k1993 : RecordLayout::k120,
            LayoutBasis::kContent};
  }
  if (fits_early) return {RecordLayout::k1993, LayoutBasis::kContent};
  if (fits_current) return {RecordLayout::k120, LayoutBasis::kContent};
  return {};
}

BbsLayouts SettleLayouts(RecordsChoice records, FileLayout laston, FileLayout history,
                         int64_t laston_bytes, int64_t history_bytes) {
  if (records != RecordsChoice::kAuto) {
    const RecordLayout asked = records == RecordsChoice::k120 ? RecordLayout::k120 : RecordLayout::k1993;
    return {{asked, LayoutBasis::kVariable}, {asked, LayoutBasis::kVariable}};
  }
  const bool laston_told = laston.basis != LayoutBasis::kNeither;
  const bool history_told = history.basis != LayoutBasis::kNeither;
  if (!laston_told && !history_told) {
    const RecordLayout chosen = LayoutOfSizes(laston_bytes, history_bytes);
    return {{chosen, LayoutBasis::kNeither}, {chosen, LayoutBasis::kNeither}};
  }
  if (!laston_told) laston = {history.layout, LayoutBasis::kOtherFile};
  if (!history_told) history = {laston.layout, LayoutBasis::kOtherFile};
  return {laston, history};
}

std::string RecordsOf(BbsFile which, RecordLayout layout) {
  const std::string bytes = std::to_string(SizeIn(KindOf(which), layout)) + "-byte records";
  return layout == RecordLayout::k120 ? "the " + bytes + " of BBS versions 1.20 and later"
                                      : "the early " + bytes;
}

std::string FileLayoutText(BbsFile which, const FileLayout& f) {
  std::string text = RecordsOf(which, f.layout) + ", ";
  switch (f.basis) {
    case LayoutBasis::kSize: return text + "by its size";
    case LayoutBasis::kContent: return text + "by its content";
    case LayoutBasis::kVariable: return text + Variable(f.layout);
    case LayoutBasis::kOtherFile:
      return text + "by " + std::string(which == BbsFile::kLastOn ? kHistoryFileName : kLastOnFileName);
    case LayoutBasis::kNeither: break;
  }
  return text + "as neither its size nor its content tells";
}

std::string LayoutsText(const BbsLayouts& x) {
  if (SameLayout(x)) return PairOf(x.laston.layout) + ", " + PairReason(x);
  return std::string(kLastOnFileName) + ": " + FileLayoutText(BbsFile::kLastOn, x.laston) + "; " +
         std::string(kHistoryFileName) + ": " + FileLayoutText(BbsFile::kHistory, x.history);
}

std::string LayoutsNote(const BbsLayouts& x) {
  const std::string laston(kLastOnFileName), history(kHistoryFileName);
  if (SameLayout(x)) return laston + " and " + history + " read as " + LayoutsText(x);
  return laston + " read as " + FileLayoutText(BbsFile::kLastOn, x.laston) + ", and " + history +
         " as " + FileLayoutText(BbsFile::kHistory, x.history);
}

std::string NeitherToldNote(int64_t laston_bytes, int64_t history_bytes) {
  const std::string why = SizesFitBothLayouts(laston_bytes, history_bytes)
                              ? "their sizes fit both layouts"
                              : "neither their sizes nor their content tell the layouts apart";
  return std::string(kLastOnFileName) + " and " + std::string(kHistoryFileName) +
         " read as the 92- and 45-byte records of early BBS versions, as " + why +
         "; a BBS of version 1.20 or later should set " + kRecordsVariable + "=1.20";
}
