// rororido_sample [--force] FOLDER: writes an invented BBS into FOLDER
// (DATA\LASTON.DAT, DATA\HISTORY.DAT, MAILER\LASTCALL.FD, an empty MISC)
// and a RORORIDO.CFG that points at it with relative paths, for trying the
// bulletin run. It never overwrites a file unless told to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "files/paths.h"
#include "testing/record_builder.h"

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

constexpr char kUsage[] =
    "usage: rororido_sample [--force] FOLDER\n"
    "Writes an invented BBS into FOLDER, which it creates if need be:\n"
    "DATA\\LASTON.DAT, DATA\\HISTORY.DAT, MAILER\\LASTCALL.FD, an empty MISC and\n"
    "a RORORIDO.CFG that points at them. A folder that holds any of these files\n"
    "(names matched ignoring case, as rororido matches them) is left alone\n"
    "unless --force is given, which overwrites them.\n"
    "Exit status: 0 written; 1 a write failed; 2 a bad command line, or a file\n"
    "already there.\n";

constexpr int kWriteFailed = 1;
constexpr int kRefused = 2;

struct SampleFile {
  const char* name;  // as the settings and rororido name it
  std::string bytes;
};

// The folder's name in front of `path`, for messages.
std::string Shown(const std::string& dir, const std::string& path) {
  return dir.ends_with('/') ? dir + path : dir + "/" + path;
}

bool Report(const std::string& path, int err) {
  std::fprintf(stderr, "rororido_sample: %s: %s\n", path.c_str(), std::strerror(err));
  return false;
}

bool MakeFolder(const std::string& path, const std::string& shown) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  return Report(shown, errno);
}

// O_EXCL unless forced, so that a file that turned up since the check is
// not overwritten either. 0, or the errno of the call that failed.
int WriteFile(const std::string& path, const std::string& bytes, bool force) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return errno;
  int err = WriteAll(fd, bytes);
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

void RefuseExisting(const std::string& shown) {
  std::fprintf(stderr, "rororido_sample: %s already exists (--force overwrites it)\n", shown.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--force") {
      force = true;
    } else if (arg.starts_with('-')) {
      std::fprintf(stderr, "rororido_sample: unknown option %s\n%s", argv[i], kUsage);
      return kRefused;
    } else if (!dir.empty()) {
      std::fprintf(stderr, "rororido_sample: one folder only\n%s", kUsage);
      return kRefused;
    } else {
      dir = arg;
    }
  }
  if (dir.empty()) {
    std::fputs(kUsage, stderr);
    return kRefused;
  }

  if (!MakeFolder(dir, dir)) return kWriteFailed;
  if (::chdir(dir.c_str()) != 0) {
    Report(dir, errno);
    return kWriteFailed;
  }
  const std::vector<SampleFile> files = {
      {"DATA\\LASTON.DAT", LastOnFile(kCallers)},
      {"DATA\\HISTORY.DAT", HistoryFile(kDays)},
      {"MAILER\\LASTCALL.FD", LastCallFile(kMailCalls)},
      {"RORORIDO.CFG", SettingsFile(kSettings)},
  };
  // Where rororido would find each name; all are checked before anything
  // is written, so a refusal changes nothing.
  std::vector<std::string> paths;
  bool refused = false;
  for (const SampleFile& file : files) {
    paths.push_back(MapPath(file.name));
    struct stat st;
    if (!force && ::lstat(paths.back().c_str(), &st) == 0) {
      RefuseExisting(Shown(dir, paths.back()));
      refused = true;
    }
  }
  if (refused) return kRefused;

  for (const char* folder : {"DATA", "MISC", "MAILER"})
    if (!MakeFolder(MapPath(folder), Shown(dir, MapPath(folder)))) return kWriteFailed;
  for (size_t i = 0; i < files.size(); ++i) {
    int err = WriteFile(paths[i], files[i].bytes, force);
    if (err == EEXIST && !force) {
      RefuseExisting(Shown(dir, paths[i]));
      return kRefused;
    }
    if (err != 0) {
      Report(Shown(dir, paths[i]), err);
      return kWriteFailed;
    }
  }
  return 0;
}
