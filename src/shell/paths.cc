// DOS names mapped onto host paths, the existence probes, and the read-only
// open of a regular file.
#include "shell/paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shell/host.h"

namespace {

// DOS names are turned into host paths and opened read-only, either as a probe or for use. MapPath
// rewrites the separators and drive letter, then walks the components, asking FindIgnoringCase
// only where the exact name is absent. ReadableProblem tries the open and gives the reason it
// fails, from which the three probes take their answers. OpenForReading makes similar checks but
// ends in a run-time error, and on success hands the open descriptor to its caller.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Only A to Z are folded, 'Q' (81) to 'q' (113); bytes above 127 must match exactly, whatever
    // the locale.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The entry of `dir` equal to `name` ignoring ASCII case, first in byte
// order; empty when there is none.
std::string FindIgnoringCase(const std::string& dir, std::string_view name) {
  DIR* d = HostOpenDir(dir.empty() ? "." : dir);
  // A directory that cannot be listed counts as holding no match, so MapPath keeps the spelling it
  // was given.
  if (!d) return "";
  std::string best;
  while (dirent* e = HostReadDir(d)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // Directory order is not fixed, so the smallest name wins: "README" before "Readme", as 'E'
    // sorts below 'e'. `best` is a copy because the next read may overwrite the entry.
    if (EqualIgnoringAsciiCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  HostCloseDir(d);
  return best;
}

// Why a name does not open for reading as a regular file: "PATH: reason",
// "" when it does. `missing` tells whether nothing is there at all.
std::string ReadableProblem(std::string_view dos_name, bool* missing) {
  *missing = false;
  if (dos_name.find('\0') != std::string_view::npos)
    return std::string(dos_name) + ": a file name cannot hold a NUL byte";
  std::string path = MapPath(dos_name);
  // HostOpen does not block, so a FIFO without a writer opens at once and is turned down below as
  // not regular.
  int fd = HostOpen(path, O_RDONLY);
  if (fd < 0) {
    // Saved before HostStat can change it. That second look keeps `missing` false for a file that
    // appears just after the failed open.
    int err = errno;
    struct stat st;
    *missing = (err == ENOENT || err == ENOTDIR) && HostStat(path, &st) != 0;
    return AbsolutePath(path) + ": " + std::strerror(err);
  }
  struct stat st;
  bool regular = HostFstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  HostClose(fd);
  return regular ? "" : AbsolutePath(path) + ": not a regular file";
}

}  // namespace

// "C:\DATA\LIST.TXT" is looked up as "/DATA/LIST.TXT", but "C:LIST.TXT" stays relative. Components
// that match nothing keep their given spelling, so a new file can be created under it.
std::string MapPath(std::string_view dos_path) {
  std::string p(dos_path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    p.erase(0, 2);
  std::string out;
  for (char c : p)
    if (c != '/' || out.empty() || out.back() != '/') out += c;

  // Match each missing component ignoring case, left to right; once one is
  // missing altogether the rest cannot exist either.
  std::string mapped;
  size_t i = 0;
  if (!out.empty() && out[0] == '/') {
    mapped = "/";
    i = 1;
  }
  bool searching = true;
  while (i < out.size()) {
    size_t slash = out.find('/', i);
    std::string component = out.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    std::string dir = mapped;
    if (searching && component != "." && component != "..") {
      struct stat st;
      // lstat finds a symbolic link itself, so a link whose target is gone still counts as an
      // exact match.
      if (HostLstat(mapped + component, &st) != 0) {
        if (errno == ENOENT) {
          std::string found = FindIgnoringCase(dir, component);
          if (found.empty()) {
            searching = false;
          } else {
            component = found;
          }
        } else {
          // Other errors mean the name could not be looked up, so the rest is appended as given.
          searching = false;
        }
      }
    }
    mapped += component;
    // A trailing separator survives: "DATA/" ends the loop with the slash already added.
    if (slash == std::string::npos) break;
    mapped += '/';
    i = slash + 1;
  }
  return mapped;
}

bool FileExists(std::string_view dos_name) {
  bool missing;
  return ReadableProblem(dos_name, &missing).empty();
}

bool FileIsMissing(std::string_view dos_name) {
  bool missing;
  ReadableProblem(dos_name, &missing);
  return missing;
}

std::string WhyNotReadable(std::string_view dos_name) {
  bool missing;
  std::string why = ReadableProblem(dos_name, &missing);
  return missing ? "" : why;
}

void CheckName(const std::string& dos_name, Where where) {
  if (dos_name.find('\0') != std::string::npos)
    RunErrorOn(kPathNotFound, dos_name, "a file name cannot hold a NUL byte", where);
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/x" the cut below would give an empty name instead of the root.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// `path` is set before the open is tried, `size` only on success, as it stood at the open.
int OpenForReading(const std::string& dos_name, std::string* path, off_t* size, Where where) {
  CheckName(dos_name, where);
  *path = MapPath(dos_name);
  int fd = HostOpen(*path, O_RDONLY);
  if (fd < 0) RunErrorForErrno(errno, *path, where);
  struct stat st;
  if (HostFstat(fd, &st) != 0) {
    // The descriptor is closed first because the error call does not return, and errno is saved
    // because closing may change it.
    int err = errno;
    HostClose(fd);
    RunErrorForErrno(err, *path, where);
  }
  if (!S_ISREG(st.st_mode)) {
    HostClose(fd);
    RunErrorOn(kAccessDenied, *path, "not a regular file", where);
  }
  *size = st.st_size;
  return fd;
}
