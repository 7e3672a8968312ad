// The state folder: named by the environment, made where it is missing,
// and trusted only while it is the user's own and no one else may write it.
#include "files/state_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/host.h"
#include "files/state_place.h"
#include "files/walk.h"

namespace {

WalkedPath WalkFolder(const std::string& path) {
  return WalkPath(path + "/", WalkRules{.match_case = false});
}

[[noreturn]] void Refuse(const std::string& path, const std::string& reason, Where where) {
  if (path.empty()) RunError(kAccessDenied, reason, where);
  RunErrorOn(kAccessDenied, path, reason, where);
}

[[noreturn]] void CannotMake(const std::string& path, int err, Where where) {
  Refuse(path, std::string(kStateFolderWhat) + " cannot be made: " + HostReason(err), where);
}

}  // namespace

std::string ParentFolder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string StateFolderPath() { return NamedStatePlace().path; }

int OpenStateFolder(Where where) {
  const StatePlace n = NamedStatePlace();
  if (n.path.empty()) Refuse("", kNoStateFolderNamed, where);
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
  if (std::string why = DistrustStateFolder(w.dir.fd); !why.empty()) Refuse(n.path, why, where);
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
  if (!DistrustStateFolder(w.dir.fd).empty()) return -1;
  return w.dir.Release();
}

std::string StateFolderProblem() {
  const StatePlace n = NamedStatePlace();
  if (n.path.empty()) return std::string(kNoStateFolderNamed);
  WalkedPath w = WalkFolder(n.path);
  if (w.err == 0) return DistrustStateFolder(w.dir.fd);
  if (w.refused) return w.refused_link + ": " + std::string(kRefusedLink);
  if (w.err != ENOENT) return std::string(kStateFolderWhat) + " cannot be made: " + HostReason(w.err);
  // Missing: made by the first rewrite that needs it, where the deepest
  // folder there is can take it.
  std::string there = n.path;
  do {
    there = ParentFolder(there);
    w = WalkFolder(there);
  } while (w.err == ENOENT && there != "/" && there.size() >= n.base.size());
  if (w.err) return std::string(kStateFolderWhat) + " cannot be made: " + HostReason(w.err);
  if (HostAccessAt(w.dir.fd, ".", W_OK | X_OK) != 0)
    return std::string(kStateFolderWhat) + " cannot be made: " + HostReason(errno);
  return "";
}
