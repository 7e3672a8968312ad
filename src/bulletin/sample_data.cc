// rororido_sample FOLDER: writes an invented BBS into FOLDER (DATA\LASTON.DAT,
// DATA\HISTORY.DAT, MAILER\LASTCALL.FD, an empty MISC) and a RORORIDO.CFG
// that points at it with relative paths, for trying the bulletin run.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bulletin/record_builder.h"

namespace {

// Record 0 is the latest caller, as the BBS keeps them. Logon times are
// "hh:mm", the width the rows are laid out for; one name and one place are
// 22 characters, the widest that still line up.
const std::vector<LastOnRecord> kCallers = {
    {1187, "Marla Quickfoot", "Duluth, MN", "28800", "23:52", 0},
    {1186, "Ozzie Bramble", "Thunder Bay, ON", "14400", "23:20", 1},
    {1042, "The Gray Modem", "Superior, WI", "2400", "22:47", 0},
    {977, "Ingrid Halvorsen-Lunde", "Two Harbors, MN", "9600", "21:31", 0},
    {12, "Sysop", "Local", "Local", "20:05", 0},
    {563, "Buck Larrabee", "Ashland, WI", "16800", "19:44", 0},
    {1185, "Pixel Pirate", "Hibbing, MN", "33600", "18:12", 1},
    {88, "Dot Matrix", "Cloquet, MN", "1200", "17:58", 0},
    {731, "Loon Lake Larry", "Ely, MN", "19200", "16:40", 0},
    {1003, "Juniper Ash", "Grand Marais, MN 55604", "14400", "15:15", 0},
};

// The last record is today's.
const std::vector<HistoryRecord> kDays = {
    // calls, new users, posts, feedback, uploads, downloads
    {31, 1, 12, 0, 3, 27},
    {44, 0, 19, 2, 5, 40},
    {38, 3, 7, 1, 12, 9},
};

// Record 0 is the last inbound mail call, record 1 the last outbound one.
const std::vector<LastCallRecord> kMailCalls = {
    {"Northern Lights Hub", "Duluth Echo Exchange", 1, 282, 1031, 0},
    {"Iron Range Relay", "Mesabi Net Gateway", 1, 282, 1045, 2},
};

const std::vector<std::string> kSettings = {
    "DATA", "MISC\\LOGON1", "14", "10", "11", "09", "13", "MAILER", "11", "09",
    "9",    "Y",            "Y",  "Y",
};

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "rororido_sample: %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "rororido_sample: %s: %s\n", path.c_str(), std::strerror(errno));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rororido_sample FOLDER\n");
    return 2;
  }
  std::string dir = argv[1];
  bool ok = MakeFolder(dir) && MakeFolder(dir + "/DATA") && MakeFolder(dir + "/MISC") &&
            MakeFolder(dir + "/MAILER") &&
            WriteFile(dir + "/DATA/LASTON.DAT", LastOnFile(kCallers)) &&
            WriteFile(dir + "/DATA/HISTORY.DAT", HistoryFile(kDays)) &&
            WriteFile(dir + "/MAILER/LASTCALL.FD", LastCallFile(kMailCalls)) &&
            WriteFile(dir + "/RORORIDO.CFG", SettingsFile(kSettings));
  return ok ? 0 : 1;
}
