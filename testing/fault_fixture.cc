// Shared by the fault tests.
#include "testing/fault_fixture.h"

#include <ctype.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "files/replacement.h"

const std::vector<std::string> kBulletinFiles = {"MISC/LOGON1.ASC", "MISC/LOGON1.ANS",
                                                 "MISC/LOGON1.AVT"};

TestBbs BbsOfRows(int rows) {
  TestBbs bbs;
  std::vector<LastOnRecord> callers;
  for (int i = 0; i < rows; ++i) {
    LastOnRecord r = bbs.callers[static_cast<size_t>(i) % bbs.callers.size()];
    r.number = 1000 + i;
    callers.push_back(r);
  }
  bbs.callers = callers;
  bbs.settings.CallerCount = std::to_string(rows - 1);
  return bbs;
}

void WriteBbsWithOldBulletins(const TestBbs& bbs) {
  bbs.Write();
  WriteOldBulletins();
}

std::map<std::string, std::string> BulletinsOf(const TestBbs& bbs) {
  ScratchDir dir;
  WriteBbsWithOldBulletins(bbs);
  BinaryRun run = RunBinary({});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return Snapshot(kBulletinFiles);
}

bool Shell(const std::string& command, std::string* out) {
  std::string text;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return false;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  bool ok = pclose(p) == 0;
  if (out) *out = text;
  return ok;
}

std::string Which(const std::string& command) {
  std::string out;
  if (!Shell("command -v " + command, &out)) return "";
  return out.substr(0, out.find('\n'));
}

bool OwnMountNamespace() {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

std::map<std::string, std::string> Snapshot(const std::vector<std::string>& files) {
  std::map<std::string, std::string> now;
  for (const std::string& f : files) now[f] = PathExists(f) ? ReadFileBytes(f) : "";
  return now;
}

std::string ReadLocked(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  flock(fd, LOCK_SH);
  std::string bytes;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

std::vector<std::string> TemporaryFiles(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : ListDir(dir))
    if (name.rfind(kTemporaryPrefix, 0) == 0) found.push_back(dir + "/" + name);
  return found;
}

std::string CheckEachIsOneOf(const std::map<std::string, std::set<std::string>>& allowed) {
  std::string wrong;
  for (const auto& [file, contents] : allowed) {
    std::string now = PathExists(file) ? ReadFileBytes(file) : "";
    if (!contents.count(now))
      wrong += file + " holds " + std::to_string(now.size()) + " bytes: \"" +
               EscapeForLog(now.substr(0, 60)) + "\"; ";
  }
  return wrong;
}

std::string ErrorLine(int code) {
  char text[32];
  std::snprintf(text, sizeof text, "Runtime error %03d at ", code);
  return text;
}

std::string CaseName(const char* what) {
  std::string name;
  for (const char* c = what; *c; ++c)
    if (isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

std::string SettingsText(const std::vector<std::string>& lines) { return SettingsFile(lines); }
std::string SettingsText(const Settings& settings) { return SettingsFile(settings); }
