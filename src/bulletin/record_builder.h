// Builds the BBS's record files from readable values: for the sample-data
// tool, the tests and the benchmark. Not part of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bulletin/records.h"

// One record's bytes. Bytes the decoders ignore, and those after each
// short string's characters, are `filler`, so that a reader that strays
// shows. Strings longer than their field are cut to span - 1.
std::string LastOnBytes(const LastOnRecord& record, uint8_t filler = 0xEE);
std::string HistoryBytes(const HistoryRecord& record, uint8_t filler = 0xEE);
std::string LastCallBytes(const LastCallRecord& record, uint8_t filler = 0xEE);

std::string LastOnFile(const std::vector<LastOnRecord>& records);
std::string HistoryFile(const std::vector<HistoryRecord>& records);
std::string LastCallFile(const std::vector<LastCallRecord>& records);

// Each line followed by CR LF.
std::string SettingsFile(const std::vector<std::string>& lines);
