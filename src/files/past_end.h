// A record read past the end of a record file, told in the sysop's terms:
// the file, how many records it holds, and which record was asked for; the
// caller, which knows what asked for it, says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/record.h"

// "1st", "2nd", "3rd", "4th", ..., "11th", "12th", "13th", ..., "21st".
std::string Ordinal(int64_t n);

// What the file held as the read saw it: "is empty", "holds 1 record",
// "holds 10 records and 40 bytes left over (a record is 92 bytes)".
std::string Holding(const ShortRead& short_read);

// "record 10, the 11th"; a negative one says where records start.
std::string RecordAsked(int64_t record);

// Run-time error 100 at the short read of `file`, with the detail "PATH
// HOLDING; ASKS", the path absolute. `asks` names what asked for the
// record and which it is.
[[noreturn]] void RunErrorPastEnd(const RecordFile& file, const ShortRead& short_read,
                                  std::string_view asks);
