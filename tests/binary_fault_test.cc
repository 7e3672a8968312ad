// The real binary against a full disk, read-only files, odd paths and an
// unprivileged user: the exit code of the failure, its message, and every
// file left as it was (or, where the run can go on, a sound result).
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "testing/fault_fixture.h"

namespace {

// The bulletins and the settings file as a clean run leaves them.
std::map<std::string, std::string> CleanRunFiles() {
  ScratchDir dir;
  WriteBbsWithOldBulletins();
  BinaryRun run = RunBinary({});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> files = kBulletinFiles;
  files.push_back(kSettingsPath);
  return Snapshot(files);
}

void ExpectNoTemporaryFiles() {
  EXPECT_EQ(TemporaryFiles("."), std::vector<std::string>{});
  EXPECT_EQ(TemporaryFiles("MISC"), std::vector<std::string>{});
}

TEST(DiskFullTest, EachBulletinOverTheLimitFailsWith101AndKeepsItAndTheLaterOnes) {
  const std::map<std::string, std::string> fresh = CleanRunFiles();
  // Limits at which the run fails at bulletin i: all before it fit, it does not.
  int cases = 0;
  for (size_t i = 0; i < kBulletinFiles.size(); ++i) {
    size_t need = 0;
    for (size_t j = 0; j < i; ++j) need = std::max(need, fresh.at(kBulletinFiles[j]).size());
    size_t size = fresh.at(kBulletinFiles[i]).size();
    for (size_t limit : {size_t{0}, size / 2, size - 1}) {
      if (limit < need) continue;
      ++cases;
      SCOPED_TRACE(kBulletinFiles[i] + " with a limit of " + std::to_string(limit));
      ScratchDir dir;
      WriteBbsWithOldBulletins();
      auto before = Snapshot(kBulletinFiles);
      BinaryRun run = RunBinary({.file_size_limit = static_cast<long>(limit)});
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.exit_code, 101) << run.out;
      EXPECT_NE(run.out.find(ErrorLine(101)), std::string::npos) << run.out;
      EXPECT_NE(run.err.find(kBulletinFiles[i].substr(5)), std::string::npos) << run.err;
      for (size_t j = 0; j < kBulletinFiles.size(); ++j) {
        const std::string& f = kBulletinFiles[j];
        EXPECT_EQ(ReadFileBytes(f), j < i ? fresh.at(f) : before.at(f)) << f;
      }
      ExpectNoTemporaryFiles();
    }
  }
  EXPECT_GE(cases, 3);
}

TEST(DiskFullTest, SettingsSaveOverTheLimitFailsWith101AndKeepsTheFile) {
  const long size = static_cast<long>(SettingsText(TestSettings()).size());
  for (long limit : {0L, size / 2, size - 1}) {
    SCOPED_TRACE(limit);
    ScratchDir dir;
    TestBbs().Write();
    const std::string old = ReadFileBytes(kSettingsPath);
    BinaryRun run = RunBinary({.args = {"/C"}, .input = "C\b\b07\rq", .file_size_limit = limit});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_NE(run.out.find(ErrorLine(101)), std::string::npos);
    EXPECT_EQ(ReadFileBytes(kSettingsPath), old);
    ExpectNoTemporaryFiles();
  }
}

struct PathCase {
  const char* name;
  std::function<void()> setup;  // after the test BBS and old bulletins
  std::vector<std::string> args;
  std::string input;
  bool as_nobody;
  int code;
  bool written;  // the run ends well and writes the bulletins
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

void ReadOnly(const char* path) { ASSERT_EQ(chmod(path, 0444), 0); }

std::vector<PathCase> PathCases() {
  return {
      {"read-only .ASC", [] { ReadOnly("MISC/LOGON1.ASC"); }, {}, "", false, 5, false},
      {"read-only .ANS", [] { ReadOnly("MISC/LOGON1.ANS"); }, {}, "", false, 5, false},
      {"read-only .AVT", [] { ReadOnly("MISC/LOGON1.AVT"); }, {}, "", false, 5, false},
      {"read-only .AVT as nobody",
       [] {
         chmod("MISC", 0777);
         chmod("MISC/LOGON1.ASC", 0666);
         chmod("MISC/LOGON1.ANS", 0666);
         ReadOnly("MISC/LOGON1.AVT");
       },
       {}, "", true, 5, false},
      {"bulletins of another user, as nobody", [] { chmod("MISC", 0777); }, {}, "", true, 5, false},
      {"read-only settings file, editor", [] { ReadOnly(kSettingsPath); }, {"/C"}, "C\b\b07\rq",
       false, 5, false},
      {"settings file of another user, editor as nobody", [] {}, {"/C"}, "C\b\b07\rq", true, 5,
       false},
      {"read-only settings file, converter", [] { ReadOnly(kSettingsPath); }, {"/U"},
       "YDATA\r", false, 5, false},
      {"directory for the .ANS",
       [] {
         unlink("MISC/LOGON1.ANS");
         mkdir("MISC/LOGON1.ANS", 0777);
       },
       {}, "", false, 5, false},
      {"directory for LASTON.DAT",
       [] {
         unlink("DATA/LASTON.DAT");
         mkdir("DATA/LASTON.DAT", 0777);
       },
       {}, "", false, 5, false},
      {"missing bulletin directory",
       [] {
         TestBbs bbs;
         bbs.settings.BulletinName = "NOPE\\LOGON1";
         WriteFileBytes(kSettingsPath, SettingsText(bbs.settings));
       },
       {}, "", false, 3, false},
      {"missing data directory",
       [] {
         TestBbs bbs;
         bbs.settings.DataDir = "NOPE\\DATA";
         WriteFileBytes(kSettingsPath, SettingsText(bbs.settings));
       },
       {}, "", false, 3, false},
      {"a file on the way to the data",
       [] {
         TestBbs bbs;
         bbs.settings.DataDir = "DATA\\HISTORY.DAT";
         WriteFileBytes(kSettingsPath, SettingsText(bbs.settings));
       },
       {}, "", false, 3, false},
      {"missing LASTON.DAT", [] { unlink("DATA/LASTON.DAT"); }, {}, "", false, 2, false},
      {"unreadable HISTORY.DAT as nobody", [] { chmod("DATA/HISTORY.DAT", 0600); }, {}, "", true,
       5, false},
      {"directory for the settings file, editor",
       [] {
         unlink(kSettingsPath);
         mkdir(kSettingsPath, 0777);
       },
       {"/C"}, "q", false, 5, false},
      {"directory for the settings file, converter",
       [] {
         unlink(kSettingsPath);
         mkdir(kSettingsPath, 0777);
       },
       {"/U"}, "Y", false, 5, false},
      {"read-only BBS files", [] {
         ReadOnly("DATA/LASTON.DAT");
         ReadOnly("DATA/HISTORY.DAT");
       },
       {}, "", false, 0, true},
      // The bulletins there are spelled otherwise, but the folder cannot be
      // listed to find them: never a second set beside them.
      {"bulletin folder that can be searched but not read, as nobody",
       [] {
         for (const std::string& f : kBulletinFiles) {
           std::string lower = f;
           for (size_t i = 5; i < lower.size(); ++i) lower[i] = static_cast<char>(tolower(lower[i]));
           rename(f.c_str(), lower.c_str());
         }
         chmod("MISC", 0333);
       },
       {}, "", true, 5, false},
      {"unwritable bulletin directory, writable bulletins, as nobody",
       [] {
         chmod("MISC", 0555);
         for (const std::string& f : kBulletinFiles) chmod(f.c_str(), 0666);
       },
       {}, "", true, 0, true},
  };
}

class PathFaultTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathFaultTest, EndsWithItsCodeAndChangesNothingElse) {
  const PathCase& c = GetParam();
  if (c.as_nobody && !RunningAsRoot()) GTEST_SKIP() << "needs root to run as nobody";
  const std::map<std::string, std::string> fresh = c.written ? CleanRunFiles() : Snapshot({});
  ScratchDir dir;
  WriteBbsWithOldBulletins();
  c.setup();
  std::vector<std::string> files = kBulletinFiles;
  files.push_back(kSettingsPath);
  auto before = Snapshot(files);
  struct stat asc_before = {};
  stat("MISC/LOGON1.ASC", &asc_before);
  BinaryRun run = RunBinary({.args = c.args, .input = c.input, .as_nobody = c.as_nobody});
  if (c.as_nobody && run.exit_code == 127) GTEST_SKIP() << "the binary is not reachable by nobody";
  EXPECT_EQ(run.signal, 0);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, c.code) << run.out << run.err;
  if (c.code != 0) {
    EXPECT_NE(run.out.find(ErrorLine(c.code)), std::string::npos) << run.out;
    EXPECT_NE(run.err, "");
    EXPECT_EQ(Snapshot(files), before);
  }
  if (c.written) {
    for (const std::string& f : kBulletinFiles) EXPECT_EQ(ReadFileBytes(f), fresh.at(f)) << f;
    struct stat asc_after = {};
    stat("MISC/LOGON1.ASC", &asc_after);
    if (c.as_nobody) {
      EXPECT_EQ(asc_after.st_ino, asc_before.st_ino) << "not written in place";
    }
  }
  ExpectNoTemporaryFiles();
}

INSTANTIATE_TEST_SUITE_P(Cases, PathFaultTest, ::testing::ValuesIn(PathCases()),
                         [](const ::testing::TestParamInfo<PathCase>& param) {
                           return CaseName(param.param.name);
                         });

TEST(SettingsDirectoryTest, BulletinRunShowsTheMissingFileMessageAndSaysWhy) {
  ScratchDir dir;
  WriteBbsWithOldBulletins();
  unlink(kSettingsPath);
  mkdir(kSettingsPath, 0777);
  auto before = Snapshot(kBulletinFiles);
  BinaryRun run = RunBinary({});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_NE(run.out.find("File Not Found: RORORIDO.CFG"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "rororido: " + dir.Path() + "/RORORIDO.CFG: not a regular file\n");
  EXPECT_EQ(Snapshot(kBulletinFiles), before);
}

}  // namespace

namespace {

// A BBS whose run writes long bulletins: CallerCount 31999.
TestBbs LongBbs() {
  TestBbs bbs;
  std::vector<LastOnRecord> callers;
  for (size_t i = 0; i < 32000; ++i) callers.push_back(bbs.callers[i % bbs.callers.size()]);
  bbs.callers = callers;
  bbs.settings.CallerCount = "31999";
  return bbs;
}

}  // namespace

// The heap limited ever more tightly: from where a run no longer fits, each
// ends with 203, its message and the reason on standard error, and keeps
// every bulletin. (Below that the process cannot start at all.)
TEST(OutOfMemoryTest, EndsWith203AndKeepsEveryBulletin) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not start under a data limit";
#endif
  int out_of_memory = 0;
  for (long limit = 1 << 20; limit > 0 && out_of_memory < 4; limit -= 16 << 10) {
    SCOPED_TRACE("a data limit of " + std::to_string(limit));
    ScratchDir dir;
    WriteBbsWithOldBulletins();
    auto before = Snapshot(kBulletinFiles);
    BinaryRun run = RunBinary({.data_size_limit = limit});
    if (run.exit_code == 0) continue;
    if (run.signal != 0) break;
    ++out_of_memory;
    EXPECT_EQ(run.exit_code, 203);
    const std::string tail = "Runtime error 203 at 0000:0000.\n";
    ASSERT_GE(run.out.size(), tail.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;
    EXPECT_EQ(run.err, "rororido: out of memory\n");
    EXPECT_EQ(Snapshot(kBulletinFiles), before);
    ExpectNoTemporaryFiles();
  }
  EXPECT_GT(out_of_memory, 0);
}

// A hard-linked bulletin is gathered in its recovery file, not in memory:
// a long one is written in place, also under a heap limit that leaves no
// room for it (bench/ compares the peak memory of such a run).
TEST(InPlaceMemoryTest, ALongHardLinkedBulletinIsWrittenInBoundedMemory) {
  const TestBbs bbs = LongBbs();
  std::map<std::string, std::string> fresh;
  {
    ScratchDir dir;
    WriteBbsWithOldBulletins(bbs);
    BinaryRun run = RunBinary({});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    fresh = Snapshot(kBulletinFiles);
  }
  ASSERT_GT(fresh.at(kBulletinFiles[0]).size(), size_t{2} << 20);
  struct Case {
    const char* what;
    long data_size_limit;
  };
  for (const Case& c : {Case{"no limit", -1}, Case{"a heap limit of 2 MiB", 2 << 20}}) {
#if defined(__SANITIZE_ADDRESS__)
    if (c.data_size_limit >= 0) continue;
#endif
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteBbsWithOldBulletins(bbs);
    for (const std::string& f : kBulletinFiles) ASSERT_EQ(link(f.c_str(), (f + ".LNK").c_str()), 0);
    struct stat before = {};
    ASSERT_EQ(stat(kBulletinFiles[0].c_str(), &before), 0);
    BinaryRun run = RunBinary({.data_size_limit = c.data_size_limit});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    for (const std::string& f : kBulletinFiles) {
      EXPECT_EQ(ReadFileBytes(f + ".LNK"), fresh.at(f)) << f;  // every link sees it
      EXPECT_EQ(ReadFileBytes(f), fresh.at(f)) << f;
    }
    struct stat after = {};
    ASSERT_EQ(stat(kBulletinFiles[0].c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
    ExpectNoTemporaryFiles();
  }
}
