// The one place the record layouts' variable is read.
#include "bulletin/records_choice.h"

#include <cstdlib>
#include <string>

#include "base/run_error.h"

std::optional<RecordsChoice> ParseRecordsChoice(std::string_view value) {
  if (value.empty() || value == "auto") return RecordsChoice::kAuto;
  if (value == "1993") return RecordsChoice::k1993;
  if (value == "1.20") return RecordsChoice::k120;
  return std::nullopt;
}

RecordsChoice RecordsChoiceFromEnvironment() {
  // The name spelled out, so that a search for every variable read finds it.
  const char* value = std::getenv("RORORIDO_RECORDS");
  if (value == nullptr) return RecordsChoice::kAuto;
  std::optional<RecordsChoice> choice = ParseRecordsChoice(value);
  if (!choice)
    Refuse(std::string(kRecordsVariable) + ": \"" + value + "\" is not one of 1993, 1.20, auto");
  return *choice;
}
