// Helpers shared by the test suites.
#include "testing/support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "base/signals.h"
#include "console/console.h"
#include "settings/options_file.h"

namespace {

// Folders this process made for its own use, removed when it exits; a
// forked child that exits normally leaves them to it.
struct ProcessFolders {
  pid_t owner = getpid();
  std::vector<std::string> paths;
  ~ProcessFolders() {
    if (getpid() != owner) return;
    std::error_code ec;
    for (const std::string& path : paths) std::filesystem::remove_all(path, ec);
  }
};

std::string FolderOfThisProcess(const std::string& prefix, mode_t mode) {
  static ProcessFolders folders;
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  chmod(tmpl.c_str(), mode);
  folders.paths.push_back(tmpl);
  return tmpl;
}

// Every test process, and every program it runs, keeps its state folder in
// a folder of its own, never in the home of the user who runs the tests.
const std::string g_own_state_home = [] {
  std::string path = FolderOfThisProcess("rororido-home", 0700);
  setenv("XDG_STATE_HOME", path.c_str(), 1);
  unsetenv("STATE_DIRECTORY");
  return path;
}();

}  // namespace

ScratchDir::ScratchDir() : ScratchDir(std::filesystem::temp_directory_path().string()) {}

ScratchDir::ScratchDir(const std::string& base) {
  char buf[4096];
  previous_cwd_ = getcwd(buf, sizeof buf) ? buf : "/";
  std::string tmpl = base + "/rororido-test-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
  path_ = name.data();
  // Reachable by the unprivileged user of as_nobody runs.
  chmod(path_.c_str(), 0777);
  if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
  // As the program sees its current folder, should the temporary folder be
  // reached through a link.
  if (getcwd(buf, sizeof buf)) path_ = buf;
  // A suite run again beside an options file that changes nothing: empty,
  // or every option at its default.
  if (const char* options = std::getenv(kTestOptionsVariable)) {
    if (std::string_view(options) == "empty") WriteFileBytes(path_ + "/RORORIDO.OPT", "");
    else if (std::string_view(options) == "defaults") WriteFileBytes(path_ + "/RORORIDO.OPT", DefaultOptionsText());
  }
}

ScratchDir::~ScratchDir() {
  if (chdir(previous_cwd_.c_str()) != 0) {
    // Nothing sensible to do in a destructor.
  }
  std::error_code ec;
  // Restore write bits so that read-only fixtures can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec)) chmod(it->path().c_str(), 0777);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string RecoveryName(const std::string& target) {
  size_t slash = target.rfind('/');
  return ".rororido-recovery-" + (slash == std::string::npos ? target : target.substr(slash + 1));
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string TrimmedRow(const Screen& screen, int y) {
  std::string row = ScreenRow(screen, y);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

std::string TrimmedRow(int y) { return TrimmedRow(ConsoleScreen(), y); }

std::string TrimmedRows(const Screen& screen) {
  std::string text;
  int last = 0;
  for (int y = 1; y <= kRows; ++y)
    if (!TrimmedRow(screen, y).empty()) last = y;
  for (int y = 1; y <= last; ++y) text += TrimmedRow(screen, y) + "\n";
  return text;
}

std::string TrimmedRows() { return TrimmedRows(ConsoleScreen()); }

Ending RunCommand(const std::function<void()>& fn) {
  Ending ending = EndingOf(fn);
  ClearBreak();
  return ending;
}

std::string BinaryPath() {
#ifdef RORORIDO_BINARY
  return RORORIDO_BINARY;
#else
  return "rororido";
#endif
}

bool RunningAsRoot() { return geteuid() == 0; }

namespace {

// Whether others may run `path`: it and every folder on its way let them.
bool OthersCanRun(const std::filesystem::path& path) {
  struct stat st;
  for (std::filesystem::path p = path;; p = p.parent_path()) {
    if (stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    if (p == p.root_path() || p.parent_path() == p) return true;
  }
}

}  // namespace

std::string BinaryPathForNobody() {
  static const std::string path = [] {
    std::filesystem::path binary = std::filesystem::absolute(BinaryPath());
    if (OthersCanRun(binary)) return binary.string();
    std::filesystem::path copy = std::filesystem::path(FolderOfThisProcess("rororido-binary", 0755)) / "rororido";
    std::filesystem::copy_file(binary, copy);
    chmod(copy.c_str(), 0755);
    return copy.string();
  }();
  return path;
}

std::string NobodyStateHome() {
  static const std::string path = [] {
    std::string folder = FolderOfThisProcess("rororido-state", 0700);
    if (chown(folder.c_str(), 65534, 65534) != 0) {
      // Not root: nobody's runs are skipped anyway.
    }
    return folder;
  }();
  return path;
}

namespace {

long MillisecondsSince(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

void Drain(int fd, std::string& into) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) into.append(buf, static_cast<size_t>(n));
}

}  // namespace

BinaryRun RunBinary(const BinaryOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
  std::string binary = !options.program.empty() ? options.program
                       : options.as_nobody      ? BinaryPathForNobody()
                                                : BinaryPath();
  const std::string nobody_state = options.as_nobody ? NobodyStateHome() : "";
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (options.log.empty()) {
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
      dup2(err_pipe[1], 2);
    } else {
      int null = open("/dev/null", O_RDONLY);
      int log = open(options.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (null < 0 || log < 0) _exit(123);
      dup2(null, 0);
      dup2(log, 1);
      dup2(log, 2);
      close(null);
      close(log);
    }
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    if (options.cwd != "." && chdir(options.cwd.c_str()) != 0) _exit(121);
    // Nothing of the test process beyond 0-2 reaches the program.
    if (options.open_files_limit >= 0) close_range(3, ~0u, 0);
    for (auto [resource, limit] : {std::pair{RLIMIT_FSIZE, options.file_size_limit},
                                   std::pair{RLIMIT_DATA, options.data_size_limit},
                                   std::pair{RLIMIT_NOFILE, options.open_files_limit}}) {
      if (limit < 0) continue;
      struct rlimit rl;
      rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(limit);
      setrlimit(resource, &rl);
    }
    unsetenv("RORORIDO_RECORDS");
    // Nobody's own state folder, as HOME (root's) gives it none.
    if (options.as_nobody) setenv("XDG_STATE_HOME", nobody_state.c_str(), 1);
    for (const std::string& setting : options.env) putenv(const_cast<char*>(setting.c_str()));
    if (options.as_nobody) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(122);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  // Feed the input in one go: tests keep it small.
  size_t off = 0;
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  BinaryRun run;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool out_open = true, err_open = true;
  int in_fd = in_pipe[1];
  while (out_open || err_open) {
    if (in_fd >= 0 && off >= options.input.size()) {
      close(in_fd);
      in_fd = -1;
    }
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (!out_open) fds[0].fd = -1;
    if (!err_open) fds[1].fd = -1;
    if (MillisecondsSince(start) > options.timeout_ms) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 3, 100) < 0 && errno != EINTR) break;
    if (fds[0].revents) {
      size_t before = run.out.size();
      Drain(out_pipe[0], run.out);
      if (run.out.size() == before) out_open = false;
    }
    if (fds[1].revents) {
      size_t before = run.err.size();
      Drain(err_pipe[0], run.err);
      if (run.err.size() == before) err_open = false;
    }
    if (in_fd >= 0 && fds[2].revents) {
      ssize_t n = write(in_fd, options.input.data() + off, options.input.size() - off);
      if (n > 0) off += static_cast<size_t>(n);
      else if (n < 0 && errno != EAGAIN) off = options.input.size();
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  // A child whose output is not ours (a log) is waited for within the
  // time limit too.
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (MillisecondsSince(start) > options.timeout_ms) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    poll(nullptr, 0, 10);
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}
