// Extended attributes (and with them the access ACL) carried over to a
// replacement, through the host seam.
#include "files/attributes.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// No attributes on this file system at all.
bool Unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// 0 for a call that did its work; else what CarryAttributes gives.
int Outcome(int err) { return Unsupported(err) || err == EPERM ? kAttributesNotKept : err; }

// The names of the file's attributes (none where there are none): 0, or
// what CarryAttributes gives.
int ListNames(int fd, std::vector<std::string>* names) {
  names->clear();
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = HostListAttributes(fd, nullptr, 0);
    if (size < 0) return Unsupported(errno) ? 0 : errno;
    std::string list(static_cast<size_t>(size), '\0');
    ssize_t n = size == 0 ? 0 : HostListAttributes(fd, list.data(), list.size());
    if (n < 0 && errno == ERANGE) continue;  // it grew meanwhile
    if (n < 0) return errno;
    list.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < list.size();) {
      size_t end = list.find('\0', i);
      if (end == std::string::npos) end = list.size();
      if (end > i) names->push_back(list.substr(i, end - i));
      i = end + 1;
    }
    return 0;
  }
  return ERANGE;
}

// One attribute's value into `value`, `found` when the file has it: 0, or
// the errno of the read.
int ValueOf(int fd, const std::string& name, std::string* value, bool* found) {
  *found = false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = HostGetAttribute(fd, name.c_str(), nullptr, 0);
    if (size < 0) return errno == ENODATA || Unsupported(errno) ? 0 : errno;
    value->assign(static_cast<size_t>(size), '\0');
    ssize_t n = size == 0 ? 0 : HostGetAttribute(fd, name.c_str(), value->data(), value->size());
    if (n < 0 && errno == ERANGE) continue;
    if (n < 0) return errno == ENODATA ? 0 : errno;
    value->resize(static_cast<size_t>(n));
    *found = true;
    return 0;
  }
  return ERANGE;
}

}  // namespace

int CarryAttributes(int from, int to) {
  std::vector<std::string> names;
  if (int err = ListNames(from, &names)) return err;
  bool acl = false;
  for (const std::string& name : names) {
    acl = acl || name == kAccessAcl;
    std::string old_value, new_value;
    bool had = false, has = false;
    if (int err = ValueOf(from, name, &old_value, &had)) return err;
    if (int err = ValueOf(to, name, &new_value, &has)) return err;
    if (!had || (has && new_value == old_value)) continue;
    if (HostSetAttribute(to, name.c_str(), old_value.data(), old_value.size()) != 0)
      return Outcome(errno);
  }
  // An ACL the folder's default gave the new file, where the old had none.
  if (acl) return 0;
  std::string inherited;
  bool has = false;
  if (int err = ValueOf(to, kAccessAcl, &inherited, &has)) return err;
  if (has && HostRemoveAttribute(to, kAccessAcl) != 0) return Outcome(errno);
  return 0;
}
