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

// A LASTON.DAT record of BBS versions 1.20 and later, in the values the BBS
// stores; the decoder turns speed and logon into the texts the rows show.
struct LastOn120 {
  int32_t number = 0;
  std::string name;
  std::string city;
  int32_t speed = 0;  // 0: a local logon
  int32_t logon = 0;  // seconds since 1970 of the BBS's clock
  uint8_t new_user = 0;
  uint8_t invisible = 0;
  // What the BBS keeps and the bulletins do not show: how it finds the
  // record again at the caller's logoff, and when that was (0 while the
  // caller is on line).
  uint8_t node = 0;
  int32_t user_id = 0;
  int32_t logoff = 0;
  // The call's counters as LastOnCall holds them.
  uint16_t counters[6] = {};
  int32_t uploaded_kb = 0;
  int32_t downloaded_kb = 0;
};

// The 128- and 132-byte records; the early layout's counts are the low 16
// bits of each, the 1.20 layout's the whole.
std::string LastOn120Bytes(const LastOn120& record, uint8_t filler = 0xEE);
std::string History120Bytes(const HistoryRecord& record, uint8_t filler = 0xEE);
std::string LastOn120File(const std::vector<LastOn120>& records);
std::string History120File(const std::vector<HistoryRecord>& records);

// Days of HISTORY.DAT as the BBS writes them: each dated, the first on day
// `first_day` after 1 January 1970 and each after it the next, every byte
// the decoders ignore 0; in the early layout the date is "mm/dd/yy", in
// the 1.20 layout the seconds of its midnight.
std::string DatedHistoryFile(const std::vector<HistoryRecord>& days, RecordLayout layout,
                             int32_t first_day = 19675);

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
