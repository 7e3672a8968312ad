// The state folder's place on Linux: $STATE_DIRECTORY, $XDG_STATE_HOME or
// $HOME, only as absolute paths; trusted while owned by the user and
// writable by no one else.
#include "files/state_place.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/host.h"

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

const char kNoStateFolderNamed[] =
    "no state folder for recovery files: STATE_DIRECTORY, XDG_STATE_HOME and HOME name none";

StatePlace NamedStatePlace() {
  if (const char* systemd = std::getenv("STATE_DIRECTORY"); systemd && systemd[0] == '/') {
    std::string first = WithoutTrailingSlashes(std::string(systemd).substr(0, std::strcspn(systemd, ":")));
    return {first, ParentFolder(first)};
  }
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
    std::string folder = WithoutTrailingSlashes(xdg);
    return {(folder == "/" ? "" : folder) + "/rororido", ParentFolder(folder)};
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    std::string folder = WithoutTrailingSlashes(home);
    return {(folder == "/" ? "" : folder) + "/.local/state/rororido", folder};
  }
  return {};
}

std::string DistrustStateFolder(int fd) {
  FileInfo st;
  if (HostFstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != HostEuid()) return std::string(kStateFolderWhat) + " is owned by another user";
  if (st.st_mode & 022) return std::string(kStateFolderWhat) + " may be written by others";
  return "";
}
