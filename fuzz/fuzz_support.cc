// Helpers shared by the fuzz targets.
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/signals.h"

namespace {

std::string g_folder;

void RemoveFolder() {
  if (g_folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

}  // namespace

const std::string& FuzzFolder() {
  if (!g_folder.empty()) return g_folder;
  struct stat st;
  std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)
                         ? "/dev/shm"
                         : std::filesystem::temp_directory_path().string();
  std::string tmpl = base + "/rororido-fuzz-XXXXXX";
  if (!mkdtemp(tmpl.data())) Broken("cannot make a scratch folder under %s", base.c_str());
  g_folder = tmpl;
  if (chdir(g_folder.c_str()) != 0) Broken("cannot enter %s", g_folder.c_str());
  std::atexit(RemoveFolder);
  return g_folder;
}

void EmptyFuzzFolder() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(FuzzFolder(), ec)) {
    chmod(entry.path().c_str(), 0777);
    std::filesystem::remove_all(entry.path(), ec);
  }
}

void WriteWhole(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Broken("cannot write %s", path.c_str());
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Broken("cannot write %s", path.c_str());
    done += static_cast<size_t>(n);
  }
  close(fd);
}

std::string ReadWhole(const std::string& path, bool* missing) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (missing) *missing = fd < 0;
  if (fd < 0) return bytes;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> NamesStartingWith(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string_view name = e->d_name;
      if (name.substr(0, prefix.size()) == prefix) names.emplace_back(name);
    }
    closedir(d);
  }
  return names;
}

std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t count) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    size_t at = in.find(kPartSeparator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(in.substr(0, at));
    in.remove_prefix(at + kPartSeparator.size());
  }
  parts.emplace_back(in);
  parts.resize(count);
  return parts;
}

std::string JoinParts(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += kPartSeparator;
    out += parts[i];
  }
  return out;
}

Outcome RunToEnd(const std::function<void()>& fn) {
  Outcome outcome = EndingOf(fn);
  ClearBreak();
  return outcome;
}

void Broken(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("broken promise: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::abort();
}
