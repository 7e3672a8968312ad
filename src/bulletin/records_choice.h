// Which record layouts a bulletin run reads, as RORORIDO_RECORDS asks:
// read once, before the run opens any file.
#pragma once

#include <optional>
#include <string_view>

enum class RecordsChoice {
  kAuto,  // by the sizes of LASTON.DAT and HISTORY.DAT (LayoutOfSizes)
  k1993,  // the early layouts
  k120,   // those of BBS versions 1.20 and later
};

constexpr char kRecordsVariable[] = "RORORIDO_RECORDS";

// "1993", "1.20" or "auto", exactly; an empty value is auto. Nothing for
// any other value.
std::optional<RecordsChoice> ParseRecordsChoice(std::string_view value);

// The variable's choice; unset is auto. Any other value ends the command
// through Refuse, naming the value.
RecordsChoice RecordsChoiceFromEnvironment();
