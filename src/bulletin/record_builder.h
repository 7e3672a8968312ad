// Builds the BBS's record files and the settings file from readable values,
// and compares and prints record texts: for the sample-data tool, the tests
// and the benchmark. Not part of the program.
#pragma once

#include <concepts>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/records.h"
#include "settings/settings_file.h"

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
// The fourteen values in file order, and the file that holds them.
std::vector<std::string> SettingLines(const Settings& settings);
std::string SettingsFile(const Settings& settings);

template <size_t N, typename T>
  requires std::convertible_to<const T&, std::string_view>
bool operator==(const FieldText<N>& a, const T& b) {
  return a.view() == std::string_view(b);
}

template <size_t N>
std::ostream& operator<<(std::ostream& os, const FieldText<N>& text) {
  return os << text.view();
}
