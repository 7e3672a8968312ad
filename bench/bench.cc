// rororido_bench BINARY FOLDER [--ratios]: measures the bulletin run in a
// scratch folder made in FOLDER (a tmpfs, a disk) and prints ratios, each
// from pairs taken in turns in this one run, so that a busy machine weighs
// on both sides alike: a run against the floor (bench/floor.cc) and against
// dd writing the same bytes, at four CallerCounts; a rewrite in place
// against a normal run; the preview against cat; a short run against
// /bin/true; a long HISTORY.DAT against a one-day one. Without --ratios
// also the peak memory of a long run against a default one, and the
// editor's batches on a terminal against their minimum. Built and run on
// demand (bench/run.sh).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/converter.h"
#include "settings/editor.h"
#include "testing/batch_meter.h"
#include "testing/record_builder.h"

namespace {

constexpr int kRounds = 31;
// LASTON.DAT's records in the long runs: enough for CallerCount 32767, and
// a size that fits the early layout only, as most files' sizes do.
constexpr int kCallers = 32769;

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

// Runs argv in `dir`, its standard input, output and error /dev/null, and
// waits.
// posix_spawn, not fork, so that the size of this process does not weigh
// on the timing.
Child Spawn(const std::vector<std::string>& args, const std::string& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  double start = Now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "rororido_bench: cannot start %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  double seconds = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "rororido_bench: %s in %s failed (status %d)\n", argv[0], dir.c_str(), status);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

Child RunIn(const std::string& binary, const std::string& dir) { return Spawn({binary}, dir); }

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

const char* const kForms[] = {"ASC", "ANS", "AVT"};

std::string BulletinIn(const std::string& bbs, const char* form) { return bbs + "/MISC/LOGON1." + form; }

// The long run's BBS, run once, and every bulletin hard-linked, so that
// the next runs rewrite them in place.
void MakeLinkedBbs(const std::string& binary, const std::string& dir) {
  MakeBbs(dir, kCallers, 1, 32767);
  RunIn(binary, dir);
  for (const char* form : kForms) {
    std::string bulletin = BulletinIn(dir, form);
    std::filesystem::create_hard_link(bulletin, bulletin + ".LNK");
  }
}

// Quartiles of per-round ratios.
struct Spread {
  double median, low, high;
};

Spread SpreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[v.size() / 4], v[v.size() * 3 / 4]};
}

// Each side timed once a round, their order turning from round to round;
// the seconds of each side, round by round.
std::vector<std::vector<double>> Rounds(const std::vector<std::function<double()>>& sides) {
  std::vector<std::vector<double>> seconds(sides.size());
  for (auto& side : sides) side();  // warm the caches once
  for (int round = 0; round < kRounds; ++round)
    for (size_t i = 0; i < sides.size(); ++i) {
      size_t side = (i + static_cast<size_t>(round)) % sides.size();
      seconds[side].push_back(sides[side]());
    }
  return seconds;
}

std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
  return r;
}

std::string Shown(const Spread& s) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2fx (%.2f-%.2f)", s.median, s.low, s.high);
  return text;
}

std::string FileSystemOf(const std::string& folder) {
  struct statfs st;
  if (statfs(folder.c_str(), &st) != 0) return "?";
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53:
      return "ext4";
    case 0x01021994:
      return "tmpfs";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "type %lx", static_cast<unsigned long>(st.f_type));
  return hex;
}

struct Sides {
  std::string binary, floor, bbs;
  std::vector<std::string> sources;

  double Run() const { return RunIn(binary, bbs).seconds; }
  double Floor() const {
    std::vector<std::string> args = {floor, bbs + "/FLOOR"};
    for (const std::string& s : sources) args.push_back(s);
    return Spawn(args, bbs).seconds;
  }
  // One dd a file, then a sync of the folder.
  double Dd() const {
    double seconds = 0;
    for (const std::string& s : sources)
      seconds += Spawn({"dd", "if=" + s, "of=" + bbs + "/DD/" + s.substr(s.rfind('/') + 1), "bs=64k",
                        "conv=fsync", "status=none"},
                       bbs)
                     .seconds;
    return seconds + Spawn({"sync", bbs + "/DD"}, bbs).seconds;
  }
};

// A BBS of 32769 early callers and CallerCount `count`, run once; its
// bulletins copied to SRC/ for the floor and dd, which write into FLOOR/
// and DD/.
Sides SidesIn(const std::string& binary, const std::string& floor, const std::string& bbs, int count) {
  MakeBbs(bbs, kCallers, 1, count);
  RunIn(binary, bbs);
  Sides s{binary, floor, bbs, {}};
  for (const char* sub : {"/SRC", "/FLOOR", "/DD"}) std::filesystem::create_directories(bbs + sub);
  for (const char* form : kForms) {
    std::string source = bbs + "/SRC/LOGON1." + form;
    WriteFile(source, ReadFile(BulletinIn(bbs, form)));
    s.sources.push_back(source);
  }
  return s;
}

void MeasureRatios(const std::string& binary, const std::string& floor, const std::string& root) {
  std::printf("In %s (%s), %d rounds; ratios as median (quartiles) of the rounds' ratios:\n",
              root.c_str(), FileSystemOf(root).c_str(), kRounds);
  std::string big;
  for (int count : {0, 100, 1000, 32767}) {
    Sides s = SidesIn(binary, floor, root + "/k" + std::to_string(count), count);
    auto t = Rounds({[&] { return s.Run(); }, [&] { return s.Floor(); }, [&] { return s.Dd(); }});
    size_t bytes = 0;
    for (const std::string& source : s.sources) bytes += std::filesystem::file_size(source);
    std::printf("  CallerCount %5d (%7zu bytes): run %6.2f ms, floor %6.2f ms, dd %6.2f ms; "
                "run/floor %s, run/dd %s\n",
                count, bytes, Median(t[0]) * 1e3, Median(t[1]) * 1e3, Median(t[2]) * 1e3,
                Shown(SpreadOf(Ratios(t[0], t[1]))).c_str(), Shown(SpreadOf(Ratios(t[0], t[2]))).c_str());
    if (count == 32767) big = s.bbs;
  }
  std::printf("    (goals at CallerCount 32767 on ext4: run/dd <= 1.05, run/floor <= 1.4)\n");

  std::string linked = root + "/linked";
  MakeLinkedBbs(binary, linked);
  auto in_place = Rounds({[&] { return RunIn(binary, linked).seconds; }, [&] { return RunIn(binary, big).seconds; }});
  std::printf("  in place / normal run, CallerCount 32767: %.2f ms / %.2f ms, %s (goal <= 1.5)\n",
              Median(in_place[0]) * 1e3, Median(in_place[1]) * 1e3,
              Shown(SpreadOf(Ratios(in_place[0], in_place[1]))).c_str());

  // A large file: the long .ANS bulletin twenty times over.
  const std::string shown = big + "/LARGE.ANS";
  const std::string one = ReadFile(BulletinIn(big, "ANS"));
  std::string large;
  for (int i = 0; i < 20; ++i) large += one;
  WriteFile(shown, large);
  auto preview = Rounds({[&] { return Spawn({binary, "--preview", shown}, big).seconds; },
                         [&] { return Spawn({"cat", shown}, big).seconds; }});
  std::printf("  preview / cat of a %zu-byte .ANS to /dev/null: %.2f ms / %.2f ms, %s (goal <= 25)\n",
              large.size(), Median(preview[0]) * 1e3, Median(preview[1]) * 1e3,
              Shown(SpreadOf(Ratios(preview[0], preview[1]))).c_str());

  const std::string short_run = root + "/k0";
  auto start = Rounds({[&] { return RunIn(binary, short_run).seconds; },
                       [&] { return Spawn({"/bin/true"}, short_run).seconds; }});
  std::printf("  run at CallerCount 0 / /bin/true: %.2f ms / %.2f ms, %s\n", Median(start[0]) * 1e3,
              Median(start[1]) * 1e3, Shown(SpreadOf(Ratios(start[0], start[1]))).c_str());

  // HISTORY.DAT of 1,000,000 days against one day.
  std::string one_day = root + "/oneday", long_history = root + "/history";
  MakeBbs(one_day, 7, 1, 6);
  MakeBbs(long_history, 7, 1000000, 6);
  auto history = Rounds({[&] { return RunIn(binary, long_history).seconds; },
                         [&] { return RunIn(binary, one_day).seconds; }});
  std::printf("  HISTORY.DAT of 1,000,000 records / one record: %s (goal <= 1.1)\n",
              Shown(SpreadOf(Ratios(history[0], history[1]))).c_str());
}

// (c) peak memory, the long run against the default one, and (d) the long
// run again with every bulletin hard-linked.
void MeasureMemory(const std::string& binary, const std::string& root) {
  std::string big = root + "/mbig", small = root + "/mdefault", linked = root + "/mlinked";
  MakeBbs(big, kCallers, 1, 32767);
  MakeLinkedBbs(binary, linked);
  MakeBbs(small, 7, 30, 6);
  long rss_big = 0, rss_small = 0, rss_linked = 0;
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (int i = 0; i < 3; ++i) {
    rss_big = std::max(rss_big, PeakKib(self, binary, big));
    rss_small = std::max(rss_small, PeakKib(self, binary, small));
    rss_linked = std::max(rss_linked, PeakKib(self, binary, linked));
  }
  std::printf("Peak memory: long run %ld KiB, default run %ld KiB, difference %ld KiB "
              "(goal within 1024 KiB)\n",
              rss_big, rss_small, rss_big - rss_small);
  std::printf("  long run in place %ld KiB, difference %ld KiB (goal within 1024 KiB)\n", rss_linked,
              rss_linked - rss_small);
  MeasureBatches(small);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--spawn") {
    std::printf("%ld\n", RunIn(argv[3], argv[2]).max_rss_kib);
    return 0;
  }
  // The long run's BBS alone, for a profiler.
  if (argc == 3 && std::string(argv[1]) == "--make") {
    MakeBbs(argv[2], kCallers, 1, 32767);
    return 0;
  }
  bool ratios_only = argc == 4 && std::string(argv[3]) == "--ratios";
  if (argc != 3 && !ratios_only) {
    std::fprintf(stderr, "usage: rororido_bench PATH-TO-rororido FOLDER [--ratios] | --make FOLDER\n");
    return 2;
  }
  std::string binary = std::filesystem::absolute(argv[1]).string();
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string floor = self.substr(0, self.rfind('/')) + "/rororido_floor";
  std::string tmpl = std::filesystem::absolute(argv[2]).string() + "/rororido-bench-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror(("rororido_bench: " + std::string(argv[2])).c_str());
    return 1;
  }
  std::string root = tmpl;
  MeasureRatios(binary, floor, root);
  if (!ratios_only) MeasureMemory(binary, root);
  std::filesystem::remove_all(root);
  return 0;
}
