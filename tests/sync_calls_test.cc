// The system calls that make a run durable, as strace shows them: a run
// syncs each bulletin before its rename and their folder once, after the
// last; a run over hard-linked bulletins syncs what a rewrite in place
// needs and no more; and each bulletin goes out in writes of 64 KiB or
// more, but its last.
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fault_fixture.h"

namespace {

// One traced run's calls; empty where strace is not installed.
std::vector<std::string> TracedRun() {
  const std::string strace = Which("strace");
  if (strace.empty()) return {};
  const std::string log = "strace.log";
  // LeakSanitizer cannot work under ptrace.
  const char* asan = std::getenv("ASAN_OPTIONS");
  BinaryRun run = RunBinary(
      {.program = strace,
       .args = {"-qq", "-o", log, "-e",
                "trace=openat,close,write,fsync,fdatasync,sync_file_range,syncfs,linkat,unlinkat,rename,renameat,"
                "renameat2",
                BinaryPath()},
       .env = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"}});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::istringstream lines(ReadFileBytes(log));
  unlink(log.c_str());
  std::vector<std::string> calls;
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  return calls;
}

bool IsSync(const std::string& call) {
  for (const char* name : {"fsync(", "fdatasync(", "sync_file_range(", "syncfs("})
    if (call.starts_with(name)) return true;
  return false;
}

int FirstNumber(const std::string& text, size_t from) { return std::atoi(text.c_str() + from); }

// The file descriptor a call returned.
int Result(const std::string& call) { return FirstNumber(call, call.rfind("= ") + 2); }

std::string Quoted(const std::string& call, int n) {
  static const std::regex quoted("\"([^\"]*)\"");
  auto it = std::sregex_iterator(call.begin(), call.end(), quoted);
  for (int i = 0; i < n && it != std::sregex_iterator(); ++i) ++it;
  return it == std::sregex_iterator() ? "" : (*it)[1].str();
}

// The bulletins' new content files, as the trace follows them.
struct Content {
  std::vector<long> writes;
  std::string bulletin;  // once renamed
};

TEST(SyncCallsTest, ARunSyncsEachBulletinBeforeItsRenameAndTheFolderOnceAfterTheLast) {
  ScratchDir dir;
  WriteBbsWithOldBulletins(BbsOfRows(32768));
  std::vector<std::string> calls = TracedRun();
  if (calls.empty()) GTEST_SKIP() << "strace is not installed: the sync calls cannot be counted";
  std::vector<Content> contents;
  std::map<int, size_t> content_of;      // descriptor: its content file, while open
  std::map<std::string, size_t> named;   // a content file's name before its rename
  std::vector<std::string> order;        // syncs and renames, a content file as "#n"
  static const std::regex written(R"(^write\((\d+), .*, (\d+)\) += (\d+)$)");
  for (const std::string& call : calls) {
    std::smatch m;
    if (call.starts_with("openat(") && call.find("O_TMPFILE") != std::string::npos) {
      content_of[Result(call)] = contents.size();
      contents.push_back({});
    } else if (call.starts_with("close(")) {
      content_of.erase(FirstNumber(call, 6));
    } else if (std::regex_match(call, m, written) && content_of.count(std::stoi(m[1]))) {
      EXPECT_EQ(m[2], m[3]) << call;
      contents[content_of[std::stoi(m[1])]].writes.push_back(std::stol(m[2]));
    } else if (IsSync(call)) {
      int fd = FirstNumber(call, call.find('(') + 1);
      order.push_back(content_of.count(fd) ? "sync #" + std::to_string(content_of[fd]) : "sync folder");
    } else if (call.starts_with("linkat(") && Quoted(call, 0).starts_with("/proc/self/fd/")) {
      named[Quoted(call, 1)] = content_of.at(std::stoi(Quoted(call, 0).substr(14)));
    } else if (call.starts_with("rename")) {
      size_t n = named.at(Quoted(call, 0));
      contents[n].bulletin = Quoted(call, 1);
      order.push_back("rename #" + std::to_string(n));
    }
  }
  std::string shown;
  for (std::string step : order) {
    size_t hash = step.find('#');
    if (hash != std::string::npos) step = step.substr(0, hash) + contents[std::stoul(step.substr(hash + 1))].bulletin;
    shown += step + "\n";
  }
  EXPECT_EQ(shown,
            "sync LOGON1.ASC\nrename LOGON1.ASC\nsync LOGON1.ANS\nrename LOGON1.ANS\n"
            "sync LOGON1.AVT\nrename LOGON1.AVT\nsync folder\n");
  for (const Content& c : contents) {
    SCOPED_TRACE(c.bulletin);
    long total = 0;
    for (size_t i = 0; i < c.writes.size(); ++i) {
      if (i + 1 < c.writes.size()) {
        EXPECT_GE(c.writes[i], 64 * 1024) << "write " << i;
      }
      total += c.writes[i];
    }
    EXPECT_EQ(total, static_cast<long>(ReadFileBytes("MISC/" + c.bulletin).size()));
  }
}

// Each bulletin's recovery file synced once it is whole, its folder once
// it is named, the bulletin once it is rewritten; the folder once more at
// the end, for the last recovery file's removal. Every byte is written
// twice, into the recovery file and into the bulletin, with the recovery
// file's header.
TEST(SyncCallsTest, ARewriteInPlaceSyncsWhatKeepsEachBulletinOldOrNew) {
  ScratchDir dir;
  WriteBbsWithOldBulletins(BbsOfRows(32768));
  ASSERT_EQ(RunBinary({}).exit_code, 0);
  long bytes = 0;
  for (const std::string& f : kBulletinFiles) {
    ASSERT_EQ(link(f.c_str(), (f + ".LNK").c_str()), 0);
    bytes += static_cast<long>(ReadFileBytes(f).size());
  }
  std::vector<std::string> calls = TracedRun();
  if (calls.empty()) GTEST_SKIP() << "strace is not installed: the sync calls cannot be counted";
  static const std::regex written(R"(^write\((\d+), .*, (\d+)\) += (\d+)$)");
  int syncs = 0;
  long total = 0;
  std::string last;
  for (const std::string& call : calls) {
    std::smatch m;
    if (IsSync(call)) ++syncs;
    if (std::regex_match(call, m, written) && std::stoi(m[1]) > 2) total += std::stol(m[3]);
    if (IsSync(call) || call.starts_with("unlinkat(")) last = call;
  }
  EXPECT_EQ(syncs, 10);
  EXPECT_TRUE(IsSync(last)) << last;
  EXPECT_LE(total, 2 * bytes + 3 * 4096);
  for (const std::string& f : kBulletinFiles) EXPECT_EQ(ReadFileBytes(f), ReadFileBytes(f + ".LNK"));
}

}  // namespace
