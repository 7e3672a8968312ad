// The message of a read past the end of a record file.
#include "files/past_end.h"

#include "files/paths.h"

namespace {

std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string Ordinal(int64_t n) {
  int64_t tens = n % 100, units = n % 10;
  const char* suffix = "th";
  if (tens < 11 || tens > 13) {
    if (units == 1) suffix = "st";
    if (units == 2) suffix = "nd";
    if (units == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

std::string Holding(const ShortRead& s) {
  if (s.file_bytes <= 0) return "is empty";
  const int64_t size = static_cast<int64_t>(s.record_size);
  std::string text = "holds " + Count(s.file_bytes / size, "record", "records");
  if (int64_t over = s.file_bytes % size; over > 0)
    text += " and " + Count(over, "byte", "bytes") + " left over (a record is " +
            std::to_string(size) + " bytes)";
  return text;
}

std::string RecordAsked(int64_t record) {
  std::string text = "record " + std::to_string(record);
  if (record < 0) return text + ", but the first record is record 0";
  return text + ", the " + Ordinal(record + 1);
}

void RunErrorPastEnd(const RecordFile& file, const ShortRead& short_read, std::string_view asks) {
  RunError(kReadPastEnd,
           ShownPath(file.Path()) + " " + Holding(short_read) + "; " + std::string(asks),
           short_read.where);
}
