// Host paths on Windows: Windows resolves each component itself, ignoring
// case as DOS does, and follows its own links, so the walk only opens the
// folder that holds the last component and looks at what is there.
#include "files/walk.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "base/windows_paths.h"
#include "files/paths.h"

std::string DosToHostPath(std::string_view dos_path) { return WindowsHostPath(dos_path); }

namespace {

// The end of the root of a host path ("/", "C:/", "C:", "//server/share/"),
// 0 for a relative one.
size_t RootLength(std::string_view path) {
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    size_t server = path.find('/', 2);
    size_t share = server == std::string_view::npos ? server : path.find('/', server + 1);
    return share == std::string_view::npos ? path.size() : share + 1;
  }
  if (path.size() >= 2 && path[1] == ':') return path.size() > 2 && path[2] == '/' ? 3 : 2;
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

// A code page 437 byte as the volume's case table has it: ASCII, and the
// letters of the page whose capitals it also holds.
unsigned char Capital(unsigned char c) {
  static constexpr unsigned char kPairs[][2] = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                                {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
                                                {0xE5, 0xE4}, {0xED, 0xE8}};
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  for (const auto& pair : kPairs)
    if (c == pair[0]) return pair[1];
  return c;
}

}  // namespace

bool SameNameInFolder(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return Capital(static_cast<unsigned char>(x)) == Capital(static_cast<unsigned char>(y));
  });
}

WalkedPath WalkPath(std::string_view host_path, WalkRules) {
  WalkedPath w;
  w.dir.fd = AT_FDCWD;
  w.text = w.target = host_path;
  if (host_path.empty()) {
    w.err = ENOENT;
    return w;
  }
  const bool wants_folder = host_path.back() == '/';
  std::string path(host_path);
  const size_t root = RootLength(path);
  while (path.size() > root && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos || slash + 1 < root ? path.substr(0, root)
                                                                       : path.substr(0, slash + 1);
  std::string name = path.substr(folder.size());
  if (folder.empty()) folder = ".";
  // A path that ends in a separator, or in "." or "..", names a folder,
  // which the walk opens itself.
  if (name == "." || name == ".." || (wants_folder && !name.empty())) {
    folder = path;
    name.clear();
  }
  int fd = HostOpenAt(AT_FDCWD, folder, O_PATH | O_DIRECTORY);
  if (fd < 0) {
    w.err = errno;
    w.folder_missing = w.err == ENOENT;
    return w;
  }
  w.dir.Reset(fd);
  if (name.empty()) {
    w.exists = HostStatAt(fd, "", &w.st, AT_EMPTY_PATH) == 0;
    if (!w.exists) w.err = errno;
    return w;
  }
  w.name = name;
  if (HostStatAt(fd, name, &w.st, 0) == 0) {
    w.exists = true;
    if (wants_folder && !S_ISDIR(w.st.st_mode)) w.err = ENOTDIR;
  } else if (errno != ENOENT) {
    w.err = errno;
  }
  return w;
}
