// The state folder: named by the environment, made where it is missing,
// and trusted only while it is the user's own and no one else may write it.
#include "files/state_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/host.h"
#include "files/walk.h"

namespace {

constexpr char kWhat[] = "the state folder for recovery files";

// The folder, and the one above it that must be there already: the
// folders between them are made where they are missing.
struct Named {
  std::string path;
  std::string base;
};

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

Named Naming() {
  if (const char* systemd = std::getenv("STATE_DIRECTORY"); systemd && systemd[0] == '/') {
    std::string first = WithoutTrailingSlashes(std::string(systemd).substr(0, std::strcspn(systemd, ":")));
    return {first, Parent(first)};
  }
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
    std::string folder = WithoutTrailingSlashes(xdg);
    return {(folder == "/" ? "" : folder) + "/rororido", Parent(folder)};
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    std::string folder = WithoutTrailingSlashes(home);
    return {(folder == "/" ? "" : folder) + "/.local/state/rororido", folder};
  }
  return {};
}

// Why the folder open as `fd` is not to be trusted; empty when it is.
std::string Distrust(int fd) {
  FileInfo st;
  if (HostFstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != HostEuid()) return std::string(kWhat) + " is owned by another user";
  if (st.st_mode & 022) return std::string(kWhat) + " may be written by others";
  return "";
}

WalkedPath WalkFolder(const std::string& path) {
  return WalkPath(path + "/", WalkRules{.match_case = false});
}

[[noreturn]] void Refuse(const std::string& path, const std::string& reason, Where where) {
  if (path.empty()) RunError(kAccessDenied, reason, where);
  RunErrorOn(kAccessDenied, path, reason, where);
}

[[noreturn]] void CannotMake(const std::string& path, int err, Where where) {
  Refuse(path, std::string(kWhat) + " cannot be made: " + std::strerror(err), where);
}

constexpr char kNoneNamed[] =
    "no state folder for recovery files: STATE_DIRECTORY, XDG_STATE_HOME and HOME name none";

}  // namespace

std::string StateFolderPath() { return Naming().path; }

int OpenStateFolder(Where where) {
  const Named n = Naming();
  if (n.path.empty()) Refuse("", kNoneNamed, where);
  WalkedPath w = WalkFolder(n.path);
  if (w.err == ENOENT || w.err == ENOTDIR) {
    WalkedPath base = WalkFolder(n.base);
    if (base.err) CannotMake(n.path, base.err, where);
    // Each missing folder from the base down, the user's own from the start.
    std::string made = n.base == "/" ? "" : n.base;
    OwnedFd dir = std::move(base.dir);
    size_t at = made.size() + 1;
    while (at <= n.path.size()) {
      size_t slash = std::min(n.path.find('/', at), n.path.size());
      std::string name = n.path.substr(at, slash - at);
      at = slash + 1;
      if (name.empty()) continue;
      if (HostMkdirAt(dir.fd, name, 0700) != 0 && errno != EEXIST) CannotMake(n.path, errno, where);
      made += "/" + name;
      WalkedPath next = WalkFolder(made);
      if (next.err) CannotMake(n.path, next.err, where);
      dir = std::move(next.dir);
    }
    w = WalkFolder(n.path);
  }
  if (w.err) {
    if (w.refused) RunErrorOn(kAccessDenied, w.refused_link, kRefusedLink, where);
    CannotMake(n.path, w.err, where);
  }
  if (std::string why = Distrust(w.dir.fd); !why.empty()) Refuse(n.path, why, where);
  return w.dir.Release();
}

int FindStateFolder(Where where) {
  const std::string path = StateFolderPath();
  if (path.empty()) return -1;
  // Most users have none yet: a look that takes no descriptor tells.
  FileInfo st;
  if (HostStat(path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return -1;
  WalkedPath w = WalkFolder(path);
  if (w.err == ENOENT || w.err == ENOTDIR || w.err == EACCES) return -1;
  if (w.err) RunErrorForErrno(w.err, path, where);
  if (HostFstat(w.dir.fd, &st) != 0) RunErrorForErrno(errno, path, where);
  if (!Distrust(w.dir.fd).empty()) return -1;
  return w.dir.Release();
}

std::string StateFolderProblem() {
  const Named n = Naming();
  if (n.path.empty()) return kNoneNamed;
  WalkedPath w = WalkFolder(n.path);
  if (w.err == 0) return Distrust(w.dir.fd);
  if (w.refused) return w.refused_link + ": " + std::string(kRefusedLink);
  if (w.err != ENOENT) return std::string(kWhat) + " cannot be made: " + std::strerror(w.err);
  // Missing: made by the first rewrite that needs it, where the deepest
  // folder there is can take it.
  std::string there = n.path;
  do {
    there = Parent(there);
    w = WalkFolder(there);
  } while (w.err == ENOENT && there != "/" && there.size() >= n.base.size());
  if (w.err) return std::string(kWhat) + " cannot be made: " + std::strerror(w.err);
  if (HostAccessAt(w.dir.fd, ".", W_OK | X_OK) != 0)
    return std::string(kWhat) + " cannot be made: " + std::strerror(errno);
  return "";
}
