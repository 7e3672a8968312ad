// rororido_bench BINARY: measures the bulletin run on a tmpfs scratch folder
// and prints three ratios: a long run against copying its output with plain
// buffered writes, a long HISTORY.DAT against a one-day one, and the peak
// memory of a long run against a default one, also over hard-linked
// bulletins, which are rewritten in place; then the bytes and write calls
// of the editor's batches on a terminal against their minimum. Built and run
// on demand.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/converter.h"
#include "settings/editor.h"
#include "testing/batch_meter.h"
#include "testing/record_builder.h"

namespace {

constexpr int kRounds = 15;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "rororido_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Child {
  double seconds;
  long max_rss_kib;
};

// Runs the program in `dir` with its output thrown away. posix_spawn, not
// fork, so that the size of this process does not weigh on the timing.
Child RunIn(const std::string& binary, const std::string& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
  double start = Now();
  pid_t pid;
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "rororido_bench: cannot start %s\n", binary.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  double seconds = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "rororido_bench: run in %s failed (status %d)\n", dir.c_str(), status);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

// A BBS in dir with `callers` LASTON.DAT records, `days` HISTORY.DAT records
// and CallerCount `count`.
void MakeBbs(const std::string& dir, int callers, int days, int count) {
  std::filesystem::create_directories(dir + "/DATA");
  std::filesystem::create_directories(dir + "/MISC");
  std::string laston;
  laston.reserve(static_cast<size_t>(callers) * kLastOnSize);
  for (int i = 0; i < callers; ++i) {
    laston += LastOnBytes({100000 - i, "Caller Number " + std::to_string(i), "Somewhere, ST",
                           i % 3 ? "14400" : "2400", "11:52 pm", static_cast<uint8_t>(i % 5 == 0)});
  }
  WriteFile(dir + "/DATA/LASTON.DAT", laston);
  std::string history = HistoryBytes({38, 3, 7, 1, 12, 9});
  std::string all;
  all.reserve(history.size() * static_cast<size_t>(days));
  for (int i = 0; i < days; ++i) all += history;
  WriteFile(dir + "/DATA/HISTORY.DAT", all);
  WriteFile(dir + "/RORORIDO.CFG",
            SettingsFile(Settings{"DATA", "MISC\\LOGON1", "14", "10", "11", "09", "13", "NO", "11",
                                  "09", std::to_string(count), "Y", "Y", "Y"}));
}

// Writes the three bulletins' bytes with stdio, as a plain copy would.
double CopyOutput(const std::string& dir, const std::vector<std::string>& files) {
  double start = Now();
  const char* names[] = {"/COPY.ASC", "/COPY.ANS", "/COPY.AVT"};
  for (size_t i = 0; i < files.size(); ++i) {
    FILE* f = std::fopen((dir + names[i]).c_str(), "wb");
    // The run writes row by row; so does the copy, in pieces of a row.
    const std::string& bytes = files[i];
    for (size_t at = 0; at < bytes.size(); at += 80)
      std::fwrite(bytes.data() + at, 1, std::min<size_t>(80, bytes.size() - at), f);
    fsync(fileno(f));
    std::fclose(f);
  }
  return Now() - start;
}

// Peak memory of one run. A child's ru_maxrss counts the memory of the
// process it was forked from, so the run is started from a fresh, small
// copy of this program ("--spawn"), never from this large one.
long PeakKib(const std::string& self, const std::string& binary, const std::string& dir) {
  std::string command = "'" + self + "' --spawn '" + dir + "' '" + binary + "'";
  FILE* p = popen(command.c_str(), "r");
  long kib = -1;
  if (!p || std::fscanf(p, "%ld", &kib) != 1 || pclose(p) != 0) {
    std::fprintf(stderr, "rororido_bench: cannot measure memory in %s\n", dir.c_str());
    std::exit(1);
  }
  return kib;
}

void PrintBatch(const char* what, const BatchCount& f) {
  std::printf("    %-34s %2d write%s %4zu bytes, minimum %4zu (%.2fx)\n", what, f.writes,
              f.writes == 1 ? " " : "s", f.bytes, f.minimum,
              static_cast<double>(f.bytes) / static_cast<double>(f.minimum));
}

// (e) The editor's and the converter's batches, in-process on the terminal
// backend, in `dir`.
void MeasureBatches(const std::string& dir) {
  std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  const std::string settings = ReadFile("RORORIDO.CFG");
  std::vector<BatchCount> esc = MeterBatches([] { ConfigureSettings(); }, "C\x1bQ");
  WriteFile("RORORIDO.CFG", settings);
  std::vector<BatchCount> typed = MeterBatches([] { ConfigureSettings(); }, "C\b\b12\rQ");
  WriteFile("RORORIDO.CFG", settings.substr(0, 60));
  std::string path = "C:\\RG\\DATA\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<BatchCount> conversion =
      MeterBatches([] { UpdateSettings(); }, "y" + path.substr(0, 40) + "\r");
  std::filesystem::current_path(previous);

  std::printf("(e) the editor on a terminal, per batch; minimum: the changed cells' bytes, the\n"
              "    shortest cursor move to each run of them and to the cursor:\n");
  PrintBatch("first menu", esc[0]);
  PrintBatch("field C opened", esc[1]);
  PrintBatch("next menu pass after Esc", esc[2]);
  BatchCount edit;
  for (const BatchCount* f : {&esc[1], &esc[2]}) {
    edit.writes += f->writes;
    edit.bytes += f->bytes;
    edit.minimum += f->minimum;
  }
  PrintBatch("field opened + next menu pass", edit);
  std::printf("      (target: at most 2 writes and 3x the minimum)\n");
  PrintBatch("next menu pass after typing 12", typed[6]);
  BatchCount typing;
  for (size_t i = 2; i < 42; ++i) {
    typing.writes += conversion[i].writes;
    typing.bytes += conversion[i].bytes;
    typing.minimum += conversion[i].minimum;
  }
  PrintBatch("typing 40 characters (40 batches)", typing);
  std::printf("      (the first character also sets the field's colour)\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--spawn") {
    std::printf("%ld\n", RunIn(argv[3], argv[2]).max_rss_kib);
    return 0;
  }
  // The long run's BBS alone, for a profiler.
  if (argc == 3 && std::string(argv[1]) == "--make") {
    MakeBbs(argv[2], 32768, 1, 32767);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: rororido_bench PATH-TO-rororido | --make FOLDER\n");
    return 2;
  }
  std::string binary = std::filesystem::absolute(argv[1]).string();
  char tmpl[] = "/dev/shm/rororido-bench-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("rororido_bench: /dev/shm");
    return 1;
  }
  std::string root = tmpl;
  std::string big = root + "/big", one_day = root + "/oneday", long_history = root + "/history",
              small = root + "/default", linked = root + "/linked";
  MakeBbs(big, 32768, 1, 32767);
  MakeBbs(linked, 32768, 1, 32767);
  MakeBbs(one_day, 7, 1, 6);
  MakeBbs(long_history, 7, 1000000, 6);
  MakeBbs(small, 7, 30, 6);

  // (a) a run over 32768 callers against copying its output, in turns.
  RunIn(binary, big);
  std::vector<std::string> out = {ReadFile(big + "/MISC/LOGON1.ASC"),
                                  ReadFile(big + "/MISC/LOGON1.ANS"),
                                  ReadFile(big + "/MISC/LOGON1.AVT")};
  size_t bytes = out[0].size() + out[1].size() + out[2].size();
  std::vector<double> runs, copies;
  for (int i = 0; i < kRounds; ++i) {
    runs.push_back(RunIn(binary, big).seconds);
    copies.push_back(CopyOutput(big, out));
  }
  double run = Median(runs);
  double copy = Median(copies);

  // (b) HISTORY.DAT of 1,000,000 days against one day, taken in turns so
  // that a busy machine weighs on both alike.
  std::vector<double> long_runs, one_runs;
  for (int i = 0; i < kRounds; ++i) {
    long_runs.push_back(RunIn(binary, long_history).seconds);
    one_runs.push_back(RunIn(binary, one_day).seconds);
  }
  double history_long = Median(long_runs);
  double history_one = Median(one_runs);

  // (c) peak memory, the long run against the default one, and (d) the
  // long run again with every bulletin hard-linked.
  RunIn(binary, linked);
  for (const char* ext : {".ASC", ".ANS", ".AVT"}) {
    std::string bulletin = linked + "/MISC/LOGON1" + ext;
    std::filesystem::create_hard_link(bulletin, bulletin + ".LNK");
  }
  long rss_big = 0, rss_small = 0, rss_linked = 0;
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (int i = 0; i < 3; ++i) {
    rss_big = std::max(rss_big, PeakKib(self, binary, big));
    rss_small = std::max(rss_small, PeakKib(self, binary, small));
    rss_linked = std::max(rss_linked, PeakKib(self, binary, linked));
  }

  std::printf("(a) CallerCount 32767, 32768 records, %zu bytes written:\n", bytes);
  std::printf("    run %.2f ms, buffered copy %.2f ms, ratio %.2fx (target <= 2x)\n", run * 1e3,
              copy * 1e3, run / copy);
  std::printf("(b) HISTORY.DAT 1,000,000 records %.2f ms vs one record %.2f ms, ratio %.2fx "
              "(target <= 1.1x)\n",
              history_long * 1e3, history_one * 1e3, history_long / history_one);
  std::printf("(c) peak memory: long run %ld KiB, default run %ld KiB, difference %ld KiB "
              "(target within 1024 KiB)\n",
              rss_big, rss_small, rss_big - rss_small);
  std::printf("(d) peak memory: long run in place %ld KiB, default run %ld KiB, difference %ld KiB "
              "(target within 1024 KiB)\n",
              rss_linked, rss_small, rss_linked - rss_small);
  MeasureBatches(small);
  std::filesystem::remove_all(root);
  return 0;
}
