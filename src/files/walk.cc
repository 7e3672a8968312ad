// The walk of a host path: fstatat with AT_SYMLINK_NOFOLLOW on each
// component, folders entered with O_PATH | O_NOFOLLOW descriptors, each
// link read with readlinkat and checked against its folder before its
// target's components take its place.
#include "files/walk.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include "base/host.h"

namespace {

struct Component {
  std::string name;
  bool given;  // from the path itself, not from a link's target
};

// A trailing "/" asks that the last component be a folder: a final "."
// that is not given stands for it.
std::deque<Component> Split(std::string_view path, bool given) {
  std::deque<Component> components;
  size_t i = 0;
  while (i < path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > i) components.push_back({std::string(path.substr(i, slash - i)), given});
    i = slash + 1;
  }
  if (!components.empty() && path.back() == '/') components.push_back({".", false});
  return components;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The entry of the folder equal to `name` ignoring ASCII case, first in
// byte order, into `found` (empty when there is none): 0, or the errno of
// the listing, which then found nothing.
int FindIgnoringCase(int dir, const std::string& name, std::string* found) {
  found->clear();
  int err = ForEachEntry(dir, [&](std::string_view entry) {
    if (EqualIgnoringAsciiCase(entry, name) && (found->empty() || entry < *found)) *found = entry;
  });
  if (err) found->clear();
  return err;
}

bool MayFollow(const struct stat& link, const struct stat& folder) {
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  return link.st_uid == HostEuid() || (folder.st_mode & kShared) != kShared ||
         link.st_uid == folder.st_uid;
}

// A link's target into `to`: 0, or the errno (ENOENT for an empty one).
int ReadLink(int dir, const std::string& name, const struct stat& st, std::string* to) {
  std::vector<char> buf(static_cast<size_t>(std::max<off_t>(st.st_size, PATH_MAX)) + 1);
  ssize_t n = HostReadlinkAt(dir, name, buf.data(), buf.size() - 1);
  if (n < 0) return errno;
  to->assign(buf.data(), static_cast<size_t>(n));
  return to->empty() ? ENOENT : 0;
}

int OpenFolder(int dir, const std::string& name) {
  return HostOpenAt(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW);
}

// One walk: the components still to go, the folder reached and its path.
class Walker {
 public:
  Walker(std::string_view path, WalkRules rules, WalkedPath& out)
      : rules_(rules), w_(out), components_(Split(path, true)) {
    w_.dir.fd = AT_FDCWD;
    if (!path.empty() && path[0] == '/') where_ = w_.text = "/";
  }

  void Run(std::string_view path) {
    if (path.empty()) return Stop(ENOENT, nullptr);
    if (path[0] == '/' && !Enter(OpenFolder(AT_FDCWD, "/"), nullptr)) return;
    int links = 0;
    while (!components_.empty()) {
      Component p = std::move(components_.front());
      components_.pop_front();
      const bool last = components_.empty();
      if (p.name == "." || p.name == "..") {
        if (p.name == ".." && !Enter(OpenFolder(w_.dir.fd, ".."), &p)) return;
        if (p.name == "..") where_ += "../";
        AddText(p);
        if (last) NameTheFolder();
        continue;
      }
      struct stat st;
      int err = Look(p, &st);
      if (err < 0) return;
      if (err == ENOENT && last) {
        w_.name = p.name;
        AddText(p);
        return;
      }
      if (err) {
        w_.folder_missing = err == ENOENT;
        return Stop(err, &p);
      }
      if (S_ISLNK(st.st_mode)) {
        if (!Follow(p, st, ++links)) return;
        if (last && components_.empty()) NameTheFolder();  // a link to "/"
        continue;
      }
      if (last) {
        w_.name = p.name;
        w_.exists = true;
        w_.st = st;
        AddText(p);
        return;
      }
      if (!S_ISDIR(st.st_mode)) return Stop(ENOTDIR, &p);
      if (!Enter(OpenFolder(w_.dir.fd, p.name), &p)) return;
      where_ += p.name + "/";
      AddText(p);
    }
  }

  void Finish(std::string_view path) {
    if (w_.err == 0) w_.target = w_.name.empty() ? FolderPath() : where_ + w_.name;
    if (path.size() > 1 && path.back() == '/' && !w_.text.empty() && w_.text.back() != '/')
      w_.text += '/';
  }

 private:
  void AddText(const Component& p) {
    if (!p.given) return;
    if (!w_.text.empty() && w_.text.back() != '/') w_.text += '/';
    w_.text += p.name;
  }

  // Ends the walk at `at`: it and every component after it complete both paths.
  void Stop(int err, const Component* at) {
    w_.err = err;
    std::string rest;
    auto add = [&](const Component& p) {
      AddText(p);
      if (p.given || p.name != ".") rest += (rest.empty() ? "" : "/") + p.name;
    };
    if (at) add(*at);
    for (const Component& p : components_) add(p);
    w_.target = where_ + rest;
  }

  // The folder is now `fd`; false when it could not be opened.
  bool Enter(int fd, const Component* at) {
    if (fd < 0) {
      Stop(errno, at);
      return false;
    }
    w_.dir.Reset(fd);
    return true;
  }

  void NameTheFolder() {
    w_.name.clear();
    w_.exists = HostStatAt(w_.dir.fd, "", &w_.st, AT_EMPTY_PATH) == 0;
    if (!w_.exists) Stop(errno, nullptr);
  }

  std::string FolderPath() const {
    if (where_.empty()) return ".";
    if (where_ == "/") return where_;
    return where_.substr(0, where_.size() - 1);
  }

  // The status of `p` in the folder, matching its case where it is
  // missing: 0 or the errno; -1 when the walk has stopped.
  int Look(Component& p, struct stat* st) {
    int err = HostStatAt(w_.dir.fd, p.name, st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    if (err != ENOENT || !p.given || !rules_.match_case) return err;
    std::string found;
    int listing = FindIgnoringCase(w_.dir.fd, p.name, &found);
    if (listing && !rules_.lenient) {
      Stop(listing, &p);
      return -1;
    }
    if (found.empty()) return err;
    p.name = found;
    return HostStatAt(w_.dir.fd, p.name, st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  }

  // Puts the target of the link `p` in its place, if the rule allows it.
  bool Follow(const Component& p, const struct stat& st, int links) {
    struct stat folder;
    if (HostStatAt(w_.dir.fd, "", &folder, AT_EMPTY_PATH) != 0) {
      Stop(errno, &p);
      return false;
    }
    if (!MayFollow(st, folder)) {
      w_.refused = true;
      w_.refused_link = where_ + p.name;
      Stop(EACCES, &p);
      return false;
    }
    std::string to;
    int err = links > kMaxLinks ? ELOOP : ReadLink(w_.dir.fd, p.name, st, &to);
    if (err) {
      Stop(err, &p);
      return false;
    }
    AddText(p);
    std::deque<Component> more = Split(to, false);
    components_.insert(components_.begin(), more.begin(), more.end());
    if (to[0] == '/') {
      if (!Enter(OpenFolder(AT_FDCWD, "/"), nullptr)) return false;
      where_ = "/";
    } else if (where_.empty()) {
      where_ = "./";  // a link in the current folder names its target so
    }
    return true;
  }

  WalkRules rules_;
  WalkedPath& w_;
  std::deque<Component> components_;
  std::string where_;  // the folder reached, links replaced; ends in "/" unless empty
};

}  // namespace

bool SameNameInFolder(std::string_view a, std::string_view b) { return a == b; }

std::string DosToHostPath(std::string_view dos_path) {
  std::string p(dos_path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    p.erase(0, 2);
  std::string out;
  for (char c : p)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  return out;
}

WalkedPath WalkPath(std::string_view host_path, WalkRules rules) {
  WalkedPath w;
  Walker walker(host_path, rules, w);
  walker.Run(host_path);
  walker.Finish(host_path);
  return w;
}
